/*
 * Checks an object's ELF header and its section and program header tables against the file size
 * before libelf is given the object, so that a bad object fails with a reason that names the fault
 * rather than libelf's generic one. Open reads the header bytes from an image in memory, and
 * OpenFile reads them from a file descriptor with pread; both pass a reader to CheckHeader and
 * only then create the libelf descriptor. The returned ElfHandle owns that descriptor, and its
 * move assignment and destructor end it exactly once.
 */
#include "elf_handle.h"

#include <elf.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace portico::check {
namespace {

// libelf running out of memory says "out of memory": the object is not at
// fault, and the run says so as it says every lack of memory.
Error Corrupt(const std::string& what) {
  // Any message that ends in libelf's out-of-memory text is treated as the machine's failure
  // rather than the object's.
  if (what.ends_with("out of memory")) return Error{"cannot allocate memory"};
  return Error{"corrupt ELF object: " + what};
}

// Whether count entries of entry_size bytes from offset fit in size bytes.
bool TableFits(uint64_t offset, uint64_t count, uint64_t entry_size, uint64_t size) {
  // Testing the offset first keeps size - offset from wrapping around below zero.
  if (offset > size) return false;
  // Dividing the free bytes avoids overflowing count * entry_size. For example, offset 64, count
  // 3, entry_size 64 and size 200 give 136 / 64 = 2, which is fewer than 3, so the table does not
  // fit. An entry size of zero fits any count.
  return entry_size == 0 || count <= (size - offset) / entry_size;
}

// Reads n bytes at an offset of the file or image, or fails with the reason.
using ByteReader = std::function<Result<Done>(uint64_t offset, size_t n, void* out)>;

// libelf checks most of this too, but answers only "invalid ELF file"; these
// checks name what is wrong before it is asked.
Result<Done> CheckHeader(const ByteReader& read, uint64_t size) {
  // Each size test comes before the read it guards, because the reader that Open uses copies
  // without checking bounds.
  if (size == 0) return Error{"not an ELF file (it is empty)"};
  unsigned char ident[EI_NIDENT];
  if (size < EI_NIDENT) return Error{"not an ELF file"};
  if (Result<Done> got = read(0, sizeof ident, ident); !got.ok()) return got.error();
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return Error{"not an ELF file"};
  const unsigned char elf_class = ident[EI_CLASS];
  if (elf_class == ELFCLASS32) return Error{"a 32-bit ELF object, not x86-64"};
  if (elf_class != ELFCLASS64) return Corrupt("unknown ELF class " + std::to_string(elf_class));
  if (ident[EI_DATA] != ELFDATA2LSB) return Error{"a big-endian ELF object, not x86-64"};
  if (size < sizeof(Elf64_Ehdr)) return Error{"truncated: the ELF header is incomplete"};
  Elf64_Ehdr header;
  if (Result<Done> got = read(0, sizeof header, &header); !got.ok()) return got.error();
  if (header.e_machine != EM_X86_64) {
    return Error{"an ELF object for machine " + std::to_string(header.e_machine) + ", not x86-64"};
  }
  if (header.e_type == ET_REL)
    return Error{"a relocatable object file, not an executable or shared library"};
  if (header.e_type == ET_CORE) return Error{"a core file, not an executable or shared library"};
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) {
    return Corrupt("unknown object type " + std::to_string(header.e_type));
  }
  if (header.e_shoff != 0) {
    if (header.e_shentsize != sizeof(Elf64_Shdr)) {
      return Corrupt("section header entries of " + std::to_string(header.e_shentsize) + " bytes");
    }
    // With more than 0xff00 sections the count is in the first header.
    uint64_t count = header.e_shnum;
    // A count of zero with a nonzero e_shoff means the real count is in the first section header's
    // sh_size, so that header must itself fit in the file before it is read.
    if (count == 0) {
      if (!TableFits(header.e_shoff, 1, sizeof(Elf64_Shdr), size)) {
        return Corrupt("the first section header (offset " + std::to_string(header.e_shoff) +
                       ") lies past the end of the file (" + std::to_string(size) + " bytes)");
      }
      Elf64_Shdr first;
      if (Result<Done> got = read(header.e_shoff, sizeof first, &first); !got.ok()) {
        return got.error();
      }
      count = first.sh_size;
    }
    if (count > kMaxSections) {
      return Corrupt(std::to_string(count) + " section headers, more than the " +
                     std::to_string(kMaxSections) + " this command reads");
    }
    if (!TableFits(header.e_shoff, count, sizeof(Elf64_Shdr), size)) {
      return Corrupt("the section header table (offset " + std::to_string(header.e_shoff) + ", " +
                     std::to_string(count) + " entries) lies past the end of the file (" +
                     std::to_string(size) + " bytes)");
    }
  }
  // The program header table is checked only when an offset and a count are both given.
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
  return Done{};
}

}  // namespace

std::string LibelfError() {
  const char* text = elf_errmsg(-1);
  // If libelf returns a null pointer, this fallback gives the caller text to print instead.
  return text != nullptr ? text : "unknown libelf error";
}

Result<ElfHandle> ElfHandle::Open(std::span<char> image) {
  const ByteReader read = [&](uint64_t offset, size_t n, void* out) -> Result<Done> {
    // CheckHeader asks only for what it has checked to lie inside.
    std::memcpy(out, image.data() + offset, n);
    return Done{};
  };
  Result<Done> header = CheckHeader(read, image.size());
  if (!header.ok()) return header.error();
  // libelf requires a version to be set before any descriptor can be created.
  if (elf_version(EV_CURRENT) == EV_NONE) return Error{"libelf is unusable: " + LibelfError()};
  Elf* elf = elf_memory(image.data(), image.size());
  if (elf == nullptr) return Corrupt(LibelfError());
  // The handle is built before the kind check so that an early return still ends the descriptor in
  // the destructor.
  ElfHandle handle(elf, image.size());
  if (elf_kind(elf) != ELF_K_ELF) return Error{"not an ELF file"};
  return handle;
}

Result<ElfHandle> ElfHandle::OpenFile(int fd, uint64_t size) {
  const ByteReader read = [&](uint64_t offset, size_t n, void* out) -> Result<Done> {
    auto* bytes = static_cast<char*>(out);
    while (n > 0) {
      // The file is read at explicit offsets, so the descriptor's file position is not moved.
      const ssize_t got = pread(fd, bytes, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Error{std::strerror(errno)};
      // A read that returns zero bytes means end of file before n bytes arrived: the file has
      // become smaller than the size it was checked against.
      if (got == 0) return Error{"the file is shorter than when it was opened"};
      bytes += got, offset += static_cast<uint64_t>(got), n -= static_cast<size_t>(got);
    }
    return Done{};
  };
  Result<Done> header = CheckHeader(read, size);
  if (!header.ok()) return header.error();
  if (elf_version(EV_CURRENT) == EV_NONE) return Error{"libelf is unusable: " + LibelfError()};
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  if (elf == nullptr) return Corrupt(LibelfError());
  ElfHandle handle(elf, size);
  if (elf_kind(elf) != ELF_K_ELF) return Error{"not an ELF file"};
  return handle;
}

ElfHandle& ElfHandle::operator=(ElfHandle&& other) noexcept {
  if (this != &other) {
    // The descriptor this handle already owns is ended before it takes over the other one's, and
    // clearing the other's pointer means only one destructor ends it.
    if (elf_ != nullptr) elf_end(elf_);
    elf_ = other.elf_;
    size_ = other.size_;
    other.elf_ = nullptr;
  }
  return *this;
}

ElfHandle::~ElfHandle() {
  if (elf_ != nullptr) elf_end(elf_);
}

}  // namespace portico::check
