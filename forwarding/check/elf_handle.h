// An open libelf descriptor over an image in memory, checked to be a 64-bit
// little-endian x86-64 executable or shared object before anyone reads it.
//
//   Result<ElfHandle> elf = ElfHandle::Open(image);   // image outlives elf
//   if (elf.ok()) gelf_getehdr(elf.value().get(), &header);
#pragma once

#include <libelf.h>

#include <span>

#include "check_result.h"

namespace portico_check {

/// Owns one Elf descriptor; ends it on destruction.
class ElfHandle {
 public:
  /// Checks the image's header and section and program header tables against
  /// its size, then opens it. The image must stay alive and unmoved while the
  /// handle lives; libelf may write to it (byte-order conversion in place).
  static Result<ElfHandle> Open(std::span<char> image);

  ElfHandle(ElfHandle&& other) noexcept : elf_(other.elf_) { other.elf_ = nullptr; }
  ElfHandle& operator=(ElfHandle&& other) noexcept;
  ElfHandle(const ElfHandle&) = delete;
  ElfHandle& operator=(const ElfHandle&) = delete;
  ~ElfHandle();

  Elf* get() const { return elf_; }

 private:
  explicit ElfHandle(Elf* elf) : elf_(elf) {}
  Elf* elf_;
};

/// libelf's text for its most recent error.
std::string LibelfError();

}  // namespace portico_check
