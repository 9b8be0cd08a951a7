// Helpers of a sample's own headers, defined outside the tree: they look
// like CUDA's, but CUDA has no such functions.
#include "helper_math_outside.h"

float mix(float a, float b) {
  if (cuEqual(a, b)) return a;
  return cuGet<float>(a) + cuRand(b);
}
