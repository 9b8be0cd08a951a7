#include "read_rule_file.h"

#include <utility>

#include "file_io.h"
#include "rule_file.h"

namespace regprune {

Result<std::vector<Match>> ReadFromYamlFile(const std::string& path) {
  Result<std::string> bytes = ReadWholeFile(path);
  if (!bytes.ok()) return bytes.error();
  Result<Expconf> expconf = DecodeExpconf(bytes.value());
  if (!expconf.ok()) return expconf.error();
  return std::move(expconf.value().Match);
}

}  // namespace regprune
