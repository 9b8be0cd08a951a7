/* A seed for the fuzzer: a few imports, one of them versioned. */
extern int puts(const char*);
extern void cudaMalloc(void);
extern void cuMemAlloc_v2(void);

void seed(void) {
  puts("seed");
  cudaMalloc();
  cuMemAlloc_v2();
}
