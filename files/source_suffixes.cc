/*
 * Keeps the default suffixes in one constant table and gives each caller its own vector of them,
 * in table order.
 */
#include "source_suffixes.h"

#include <iterator>
#include <string_view>

namespace files {
namespace {

constexpr std::string_view kDefaultSuffixes[] = {".cu", ".cuh", ".c",   ".cc",  ".cpp", ".cxx",
                                                 ".h",  ".hh",  ".hpp", ".hxx", ".inl"};

}  // namespace

std::vector<std::string> DefaultSuffixes() {
  return {std::begin(kDefaultSuffixes), std::end(kDefaultSuffixes)};
}

}  // namespace files
