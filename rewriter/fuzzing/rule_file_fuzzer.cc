// Feeds arbitrary bytes to the rule-file decoder. It must never crash; every
// error it reports is a "yaml: " error; and whatever it decodes must survive
// being written out as YAML and decoded again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "rule_file.h"
#include "rule_file_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view yaml(reinterpret_cast<const char*>(data), size);
  auto decoded = regprune::DecodeExpconf(yaml);
  if (!decoded.ok()) {
    if (decoded.error().text.rfind("yaml: ", 0) != 0) {
      std::fprintf(stderr, "error without the yaml prefix: %s\n", decoded.error().text.c_str());
      std::abort();
    }
    return 0;
  }
  std::string encoded = regprune::EncodeExpconf(decoded.value());
  auto again = regprune::DecodeExpconf(encoded);
  if (!again.ok() || !(again.value() == decoded.value())) {
    std::fprintf(stderr, "round trip failed for:\n%s\n", encoded.c_str());
    std::abort();
  }
  return 0;
}
