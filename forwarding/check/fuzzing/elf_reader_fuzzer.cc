// Arbitrary bytes as an ELF object, read from memory and from a file: reading
// must end in an object or an error, never a crash, a hang or a read outside
// the bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "elf_object.h"

namespace {

void Check(const portico::check::Result<portico::check::ElfObject>& object) {
  if (object.ok()) {
    for (const portico::check::ImportedSymbol& symbol : object.value().imports) {
      if (symbol.name.empty()) std::abort();  // unnamed symbols are skipped
    }
  } else if (object.error().text.empty()) {
    std::abort();  // every refusal says why
  }
}

// One in-memory file, rewritten for each input.
int InputFile() {
  static const int fd = memfd_create("elf_reader_fuzzer", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libelf may convert in place, so it gets a copy of its own.
  std::vector<char> image(data, data + size);
  Check(portico::check::ReadElfObject(image));

  const int fd = InputFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  Check(portico::check::ReadElfFile(fd, size));
  return 0;
}
