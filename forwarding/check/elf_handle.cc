#include "elf_handle.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace portico_check {
namespace {

Error Corrupt(const std::string& what) { return Error{"corrupt ELF object: " + what}; }

// Whether count entries of entry_size bytes from offset fit in size bytes.
bool TableFits(uint64_t offset, uint64_t count, uint64_t entry_size, uint64_t size) {
  if (offset > size) return false;
  return entry_size == 0 || count <= (size - offset) / entry_size;
}

// libelf checks most of this too, but answers only "invalid ELF file"; these
// checks name what is wrong before it is asked.
Result<bool> CheckHeader(std::span<const char> image) {
  if (image.empty()) return Error{"not an ELF file (it is empty)"};
  if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
    return Error{"not an ELF file"};
  }
  const auto elf_class = static_cast<unsigned char>(image[EI_CLASS]);
  if (elf_class == ELFCLASS32) return Error{"a 32-bit ELF object, not x86-64"};
  if (elf_class != ELFCLASS64) return Corrupt("unknown ELF class " + std::to_string(elf_class));
  if (static_cast<unsigned char>(image[EI_DATA]) != ELFDATA2LSB) {
    return Error{"a big-endian ELF object, not x86-64"};
  }
  if (image.size() < sizeof(Elf64_Ehdr)) return Error{"truncated: the ELF header is incomplete"};
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  if (header.e_machine != EM_X86_64) {
    return Error{"an ELF object for machine " + std::to_string(header.e_machine) + ", not x86-64"};
  }
  if (header.e_type == ET_REL)
    return Error{"a relocatable object file, not an executable or shared library"};
  if (header.e_type == ET_CORE) return Error{"a core file, not an executable or shared library"};
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) {
    return Corrupt("unknown object type " + std::to_string(header.e_type));
  }
  const uint64_t size = image.size();
  if (header.e_shoff != 0) {
    if (header.e_shentsize != sizeof(Elf64_Shdr)) {
      return Corrupt("section header entries of " + std::to_string(header.e_shentsize) + " bytes");
    }
    // With more than 0xff00 sections the count is in the first header; that
    // one must fit at least, and libelf checks the rest.
    const uint64_t count = header.e_shnum != 0 ? header.e_shnum : 1;
    if (!TableFits(header.e_shoff, count, sizeof(Elf64_Shdr), size)) {
      return Corrupt("the section header table (offset " + std::to_string(header.e_shoff) + ", " +
                     std::to_string(count) + " entries) lies past the end of the file (" +
                     std::to_string(size) + " bytes)");
    }
  }
  if (header.e_phoff != 0 && header.e_phnum != 0) {
    if (header.e_phentsize != sizeof(Elf64_Phdr)) {
      return Corrupt("program header entries of " + std::to_string(header.e_phentsize) + " bytes");
    }
    if (!TableFits(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), size)) {
      return Corrupt("the program header table (offset " + std::to_string(header.e_phoff) + ", " +
                     std::to_string(header.e_phnum) + " entries) lies past the end of the file (" +
                     std::to_string(size) + " bytes)");
    }
  }
  return true;
}

}  // namespace

std::string LibelfError() {
  const char* text = elf_errmsg(-1);
  return text != nullptr ? text : "unknown libelf error";
}

Result<ElfHandle> ElfHandle::Open(std::span<char> image) {
  Result<bool> header = CheckHeader(image);
  if (!header.ok()) return header.error();
  if (elf_version(EV_CURRENT) == EV_NONE) return Error{"libelf is unusable: " + LibelfError()};
  Elf* elf = elf_memory(image.data(), image.size());
  if (elf == nullptr) return Corrupt(LibelfError());
  ElfHandle handle(elf);
  if (elf_kind(elf) != ELF_K_ELF) return Error{"not an ELF file"};
  return handle;
}

ElfHandle& ElfHandle::operator=(ElfHandle&& other) noexcept {
  if (this != &other) {
    if (elf_ != nullptr) elf_end(elf_);
    elf_ = other.elf_;
    other.elf_ = nullptr;
  }
  return *this;
}

ElfHandle::~ElfHandle() {
  if (elf_ != nullptr) elf_end(elf_);
}

}  // namespace portico_check
