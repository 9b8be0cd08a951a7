// Bytes compressed in the zlib format, as git stores and sends its objects.
//
//   Result<std::string> packed = ZlibDeflate(bytes);
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace regprune::check {

/// `bytes` deflated at the best compression, with the zlib header and
/// checksum; an error only when zlib cannot start or runs out of memory.
Result<std::string> ZlibDeflate(std::string_view bytes);

}  // namespace regprune::check
