// Which glibc-hwcaps subfolders the dynamic linker searches on this
// processor: the x86-64 levels it supports, best first, as ld.so lists them
// ("ld.so --help").
//
//   std::vector<std::string> subfolders = SupportedHwcapsSubfolders();  // {"x86-64-v3", ...}
#pragma once

#include <string>
#include <vector>

namespace portico::check {

/// The x86-64-v4, -v3 and -v2 subfolder names this processor (and its
/// operating system's saving of vector registers) supports, best first.
std::vector<std::string> SupportedHwcapsSubfolders();

}  // namespace portico::check
