// Names CUDA 12's headers rename in the default mode: the build imports the
// _v2 names, which libportico.so does not have.
#include <cudaGL.h>
#include <cudaVDPAU.h>
#include <cuda_runtime.h>

void renamed(cudaDeviceProp* prop, cudaStream_t stream, CUcontext* context, GLuint buffer) {
  cudaGetDeviceProperties(prop, 0);
  cudaStreamGetCaptureInfo(stream, nullptr, nullptr);
  cudaSignalExternalSemaphoresAsync(nullptr, nullptr, 0, stream);
  cudaWaitExternalSemaphoresAsync(nullptr, nullptr, 0, stream);
  CUdevice devices[1];
  unsigned int count = 0;
  CUdeviceptr pointer;
  size_t size;
  cuGLCtxCreate(context, 0, 0);
  cuGLGetDevices(&count, devices, 1, CU_GL_DEVICE_LIST_ALL);
  cuGLMapBufferObject(&pointer, &size, buffer);
  cuGLMapBufferObjectAsync(&pointer, &size, buffer, nullptr);
  cuVDPAUCtxCreate(context, 0, 0, 0, nullptr);
}
