/* Imports every name of client_imports.inc; nothing is ever called. */
#define IMPORT(name) extern void name(void);
#include "client_imports.inc"
#undef IMPORT

int main(int argc, char** argv) {
  (void)argv;
  static void (*const imports[])(void) = {
#define IMPORT(name) name,
#include "client_imports.inc"
#undef IMPORT
  };
  return imports[argc % (sizeof imports / sizeof imports[0])] == 0;
}
