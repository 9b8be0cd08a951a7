/* Calls one forwarded and one not-supported entry of the installed library. */
#include <stdio.h>
#include <string.h>

const char* cudaGetErrorString(int error);
int cuMemAlloc_v2(unsigned long long* dptr, size_t bytesize);

int main(void) {
  /* The recording stand-in's counterparts answer with their own name; the
   * link stub's would answer a null string. */
  const char* reached = cudaGetErrorString(0);
  unsigned long long pointer = 0;
  const int status = cuMemAlloc_v2(&pointer, 16);
  printf("cudaGetErrorString -> %s, cuMemAlloc_v2 -> %d\n", reached ? reached : "(null)", status);
  return reached && strcmp(reached, "wcudaGetErrorString") == 0 && status == 801 ? 0 : 1;
}
