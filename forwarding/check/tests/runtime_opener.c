/* Opens NVIDIA's runtime by name and looks a name up there, as a program
 * that loads CUDA on demand does. Through the drop-in folder it gets
 * libportico.so; the recording stand-in tells which counterpart was reached. */
#include <dlfcn.h>
#include <stdio.h>

typedef int (*GetDeviceCount)(int*);
typedef const char* const* (*LastCall)(void);

int main(void) {
  void* runtime = dlopen("libcudart.so.12", RTLD_NOW);
  if (runtime == NULL) {
    puts(dlerror());
    return 2;
  }
  GetDeviceCount count = (GetDeviceCount)dlsym(runtime, "cudaGetDeviceCount");
  int devices = 0;
  if (count != NULL) count(&devices);
  /* Loaded with the runtime, locally: found through its handle. */
  LastCall last = (LastCall)dlsym(runtime, "halyard_last_call");
  puts(last != NULL ? *last() : "no recording stand-in");
  return 0;
}
