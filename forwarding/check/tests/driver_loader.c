/* A library that loads the CUDA driver library itself, by name, as
 * libraries with NVIDIA's runtime built in do; a longer name that merely
 * ends the same way is no such reference. */
const char* check_driver_library(int which) {
  return which ? "libcuda.so.1" : "mylibcuda.so";
}
