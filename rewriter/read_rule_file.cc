#include "read_rule_file.h"

#include <utility>

#include "file_io.h"
#include "rule_file.h"

namespace regprune {

Result<std::vector<Match>> ReadFromYamlFile(const std::string& path) {
  Result<FileContents> contents = ReadWholeFile(path);
  if (!contents.ok()) return contents.error();
  Result<Expconf> expconf = DecodeExpconf(contents.value().bytes);
  if (!expconf.ok()) return expconf.error();
  return std::move(expconf.value().Match);
}

}  // namespace regprune
