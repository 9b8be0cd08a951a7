// What an executable or shared object says about its dynamic linking: the
// names it imports, the names it defines, the libraries it needs and where it
// asks them to be searched for.
//
//   std::string bytes = ...;                      // the whole file
//   Result<ElfObject> object = ReadElfObject(bytes);
//   for (const ImportedSymbol& s : object.value().imports) ...
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check_result.h"
#include "cuda_traces.h"

namespace portico::check {

/// An undefined dynamic symbol, with the version it asks for ("" for none).
struct ImportedSymbol {
  std::string name;
  std::string version;
};

/// Which file an object was read from: one file under two paths is one object.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

/// The dynamic-linking facts of one ELF object.
struct ElfObject {
  std::vector<ImportedSymbol> imports;  // in symbol-table order
  std::vector<std::string> defined;     // defined dynamic symbols an unversioned lookup can bind
  std::vector<std::string> needed;      // DT_NEEDED, in order
  std::optional<std::string> runpath;   // DT_RUNPATH
  std::optional<std::string> rpath;     // DT_RPATH
  std::optional<std::string> soname;    // DT_SONAME
  std::optional<FileIdentity> identity;  // set by whoever read it from a file
  CudaTraces cuda_traces;               // NVIDIA's runtime inside it, if any
};

/// Reads a 64-bit x86-64 executable or shared object from its bytes. Fails
/// with the reason for anything else: not ELF, another class or machine, a
/// truncated or corrupt object, or one without a dynamic section. libelf may
/// rewrite the bytes in place while reading.
Result<ElfObject> ReadElfObject(std::span<char> image);

/// The same for a file of size bytes open on fd, read with pread as parts are
/// needed. A file that shrinks meanwhile fails as truncated or corrupt; the
/// caller tells whether it changed.
Result<ElfObject> ReadElfFile(int fd, uint64_t size);

}  // namespace portico::check
