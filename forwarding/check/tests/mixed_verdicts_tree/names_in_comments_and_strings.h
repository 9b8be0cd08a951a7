/*
 * Every CUDA-looking call here sits in an include, comment or literal.
 */
#pragma once
#include <cudaMalloc(header).h>
/* cudaFree(pointer) */
// cuInit(0)
static const char kMessage[] = "cudaMalloc(&p, n) failed";
static const char kRaw[] = R"(cuMemAlloc(&p, n) ")";
static const char kParenthesis = '(';
static const int kMillion = 1'000'000;
