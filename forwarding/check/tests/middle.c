/* A library that the walk reaches only through its needer's $ORIGIN run
 * path; it imports CUDA names of its own from the stub. */
extern void cudaMalloc(void);
extern void cuCtxCreate_v2(void);
extern void cudaMemcpy2DAsync(void);

void (*check_middle(int which))(void) {
  return which == 0 ? cudaMalloc : which == 1 ? cuCtxCreate_v2 : cudaMemcpy2DAsync;
}
