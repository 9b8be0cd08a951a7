// The file names a walk of a tree takes when no suffixes are given: C, C++
// and CUDA sources and headers, for both checkers.
#pragma once

#include <string>
#include <vector>

namespace files {

/// ".cu", ".cuh", ".c", ".cc", ... in the order the help text lists them.
std::vector<std::string> DefaultSuffixes();

}  // namespace files
