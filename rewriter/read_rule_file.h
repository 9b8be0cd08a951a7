// Reading the rule file from the file system: the program's composition of
// file_io and the decoder.
#pragma once

#include <string>
#include <vector>

#include "expconf.h"
#include "result.h"

namespace regprune {

/// Reads the rule file at `path` and decodes it; file errors carry the
/// "open PATH: reason" text of ReadWholeFile, decoding errors DecodeExpconf's.
Result<std::vector<Match>> ReadFromYamlFile(const std::string& path);

}  // namespace regprune
