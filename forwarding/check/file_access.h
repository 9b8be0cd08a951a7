// portico-check's seam to the file system: files are mapped, not read, so a
// large library costs only the pages that libelf touches.
#pragma once

#include <span>
#include <string>

#include "check_result.h"
#include "elf_object.h"

namespace portico_check {

/// A private, writable mapping of a whole regular file; writes stay in the
/// mapping (libelf may convert in place).
class MappedFile {
 public:
  /// Maps path; fails for a missing, unreadable or non-regular file. The
  /// error's text does not name the file.
  static Result<MappedFile> Open(const std::string& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<char> bytes() const { return {data_, size_}; }

 private:
  MappedFile(char* data, size_t size) : data_(data), size_(size) {}
  char* data_;
  size_t size_;
};

/// Maps path and reads it as an ELF object.
Result<ElfObject> ReadObjectFile(const std::string& path);

/// The path with symbolic links and relative parts resolved, or the path as
/// given when that fails.
std::string RealPath(const std::string& path);

}  // namespace portico_check
