/* Needs libcheck_middle.so (found through $ORIGIN/../lib) and
 * libcheck_vanished.so (found nowhere); imports one CUDA name itself. */
extern void (*check_middle(int which))(void);
extern void check_vanished(void);
extern void __cudaRegisterFunction(void);

int main(int argc, char** argv) {
  (void)argv;
  check_vanished();
  return check_middle(argc) == __cudaRegisterFunction;
}
