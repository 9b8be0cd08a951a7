/* Stands in for NVIDIA's driver library at link time only, so that the
 * driver client records the name libcuda.so.1; its file has another name. */
int cuInit(unsigned flags) { return (int)flags; }
