/* Fetches a driver entry point by its name at run time, past whatever
 * per-name rules the library that answers cuGetProcAddress has. */
int cuGetProcAddress(const char* symbol, void** function, int version, unsigned long long flags);

int main(void) {
  void* function = 0;
  return cuGetProcAddress("cuMemAlloc", &function, 12000, 0);
}
