// Arbitrary bytes as an ELF object: reading must end in an object or an
// error, never a crash, a hang or a read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "elf_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libelf may convert in place, so it gets a copy of its own.
  std::vector<char> image(data, data + size);
  portico_check::Result<portico_check::ElfObject> object = portico_check::ReadElfObject(image);
  if (object.ok()) {
    for (const portico_check::ImportedSymbol& symbol : object.value().imports) {
      if (symbol.name.empty()) std::abort();  // unnamed symbols are skipped
    }
  } else if (object.error().text.empty()) {
    std::abort();  // every refusal says why
  }
  return 0;
}
