/* An interposer: it defines one CUDA name and passes each call on to the
 * next definition, as tracing and profiling libraries do. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

typedef int (*Malloc)(void**, size_t);

int cudaMalloc(void** pointer, size_t size) {
  Malloc next = (Malloc)dlsym(RTLD_NEXT, "cudaMalloc");
  return next != NULL ? next(pointer, size) : 2;
}
