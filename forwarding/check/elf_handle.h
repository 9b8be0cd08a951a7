// An open libelf descriptor over an x86-64 executable or shared object,
// checked to be a 64-bit little-endian one whose header tables fit the file
// before anyone reads it.
//
//   Result<ElfHandle> elf = ElfHandle::Open(image);        // image outlives elf
//   Result<ElfHandle> elf = ElfHandle::OpenFile(fd, size);  // read as needed
//   if (elf.ok()) gelf_getehdr(elf.value().get(), &header);
#pragma once

#include <libelf.h>

#include <cstdint>
#include <span>

#include "check_result.h"

namespace portico::check {

/// The most section headers an object may have: libelf keeps a few hundred
/// bytes per section, and real executables and libraries have well under a
/// hundred.
inline constexpr uint64_t kMaxSections = 1 << 16;
/// The most dynamic symbols an object's table may hold.
inline constexpr uint64_t kMaxDynamicSymbols = 1 << 22;

/// Owns one Elf descriptor; ends it on destruction.
class ElfHandle {
 public:
  /// Checks the image's header and section and program header tables against
  /// its size, then opens it. The image must stay alive and unmoved while the
  /// handle lives; libelf may write to it (byte-order conversion in place).
  static Result<ElfHandle> Open(std::span<char> image);
  /// The same for a file of size bytes open on fd, which libelf reads into
  /// memory as it needs parts of it (never through a mapping, which a
  /// truncation could pull away). fd must stay open while the handle lives.
  static Result<ElfHandle> OpenFile(int fd, uint64_t size);

  ElfHandle(ElfHandle&& other) noexcept : elf_(other.elf_), size_(other.size_) {
    other.elf_ = nullptr;
  }
  ElfHandle& operator=(ElfHandle&& other) noexcept;
  ElfHandle(const ElfHandle&) = delete;
  ElfHandle& operator=(const ElfHandle&) = delete;
  ~ElfHandle();

  Elf* get() const { return elf_; }
  /// The size of the file or image.
  uint64_t size() const { return size_; }

 private:
  ElfHandle(Elf* elf, uint64_t size) : elf_(elf), size_(size) {}
  Elf* elf_;
  uint64_t size_;
};

/// libelf's text for its most recent error.
std::string LibelfError();

/// "corrupt ELF object: " and `what`; but where libelf's most recent error
/// is that it ran out of memory, the machine's failure, not the object's:
/// "cannot allocate memory", as the program words running out elsewhere.
Error CorruptObject(const std::string& what);

}  // namespace portico::check
