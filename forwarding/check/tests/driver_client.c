/* A driver-API program as `cc app.c -lcuda` builds it: it needs libcuda.so.1
 * by name. Started with libportico.so under that name, its call reaches the
 * runtime library; the recording stand-in tells which counterpart it was. */
#include <dlfcn.h>
#include <stdio.h>

int cuInit(unsigned flags);

typedef const char* const* (*LastCall)(void);

int main(void) {
  cuInit(0);
  LastCall last = (LastCall)dlsym(RTLD_DEFAULT, "halyard_last_call");
  if (last == NULL) {
    puts("no recording stand-in");
    return 3;
  }
  puts(*last());
  return 0;
}
