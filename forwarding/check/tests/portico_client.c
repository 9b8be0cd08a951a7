/* Linked against libportico.so itself, as an application ported to it is;
 * imports names whose counterparts the partial runtime stand-in has. */
extern void cudaMalloc(void);
extern void cuCtxCreate_v2(void);

int main(int argc, char** argv) {
  (void)argv;
  static void (*const imports[])(void) = {cudaMalloc, cuCtxCreate_v2};
  return imports[argc % 2] == 0;
}
