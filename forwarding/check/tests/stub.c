/* Carries the names the fixture clients import, so they link. */
#define IMPORT(name) \
  void name(void) {}
#include "client_imports.inc"
#undef IMPORT
void __cudaRegisterFunction(void) {}
