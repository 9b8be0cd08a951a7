/* Stands in for NVIDIA's driver library at link time only, so that the
 * driver clients record the name libcuda.so.1; its file has another name. */
int cuInit(unsigned flags) { return (int)flags; }

int cuGetProcAddress(const char* symbol, void** function, int version, unsigned long long flags) {
  (void)symbol;
  *function = 0;
  return version + (int)flags;
}
