/*
 * Gives each test a private directory under /tmp: the constructor makes a unique one and aborts
 * where it cannot. The destructor first adds owner permissions to the directory and every
 * directory below it, then removes the whole tree, ignoring every error. Path, Write and Read
 * resolve names inside it, and Write creates missing parent directories first.
 */
#include "testing/scratch_directory.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace common::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory(std::string_view prefix) {
  std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the directory's real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::abort();
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // A test may leave a directory without write or search permission, which
  // would keep its entries from being removed by anyone but root.
  std::error_code ignored;
  // The error_code overloads keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // Each directory gains its permissions when visited, before the iterator descends into it, so
  // its entries can then be listed and removed.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Symbolic links are skipped so that permissions are never changed on a link's target, which
    // may lie outside the directory.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::string ScratchDirectory::Path(std::string_view name) const { return (path_ / name).string(); }

void ScratchDirectory::Write(std::string_view name, std::string_view bytes) const {
  WriteFileBytes(path_ / name, bytes);
}

std::string ScratchDirectory::Read(std::string_view name) const {
  return ReadFileBytes(path_ / name);
}

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string, just like an empty file.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const fs::path& path, std::string_view bytes) {
  std::error_code ignored;
  // Errors are ignored here; a failed write shows up only when the file is read.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace common::testing
