// The lowest layer of the rewriter's file handling, shared by every unit that
// reads or writes: moving all of a text to a descriptor, and the one form of
// file error texts, "open PATH: reason" with the system's reason in lower
// case.
#pragma once

#include <string>
#include <string_view>

namespace files {

/// Writes all of `bytes` to `fd`; 0 or the errno of the first failure.
int WriteAll(int fd, std::string_view bytes);

/// "open PATH: reason" for the errno value `error_number`.
std::string FileErrorText(std::string_view operation, std::string_view path, int error_number);

}  // namespace files
