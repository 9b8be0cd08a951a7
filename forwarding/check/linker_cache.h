// The dynamic linker's cache of library locations (/etc/ld.so.cache), read
// from its bytes. Only the current format ("glibc-ld.so.cache1.1") is read,
// and only its x86-64 entries, with the names of the glibc-hwcaps subfolders
// from its extension section.
//
//   Result<LinkerCache> cache = ParseLinkerCache(bytes);
//   std::optional<std::string> path = cache.value().Find("libz.so.1");
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_result.h"

namespace portico::check {

class LinkerCache;
Result<LinkerCache> ParseLinkerCache(std::string_view bytes);

/// Library file name to path, as the cache gives them: a plain entry, which
/// every processor can use, and entries for glibc-hwcaps subfolders.
class LinkerCache {
 public:
  /// The path the cache gives for a library name on a processor that
  /// supports hwcaps_subfolders (best first): the entry of the best of them
  /// that has one, else the plain entry.
  std::optional<std::string> Find(const std::string& name,
                                  const std::vector<std::string>& hwcaps_subfolders = {}) const;
  /// Records name at path for hwcaps_subfolder ("" for the plain entry)
  /// unless it already has one there: the cache lists the preferred first.
  void Add(std::string name, std::string path, std::string hwcaps_subfolder = "");
  size_t size() const { return paths_.size(); }

 private:
  friend Result<LinkerCache> ParseLinkerCache(std::string_view bytes);

  // Name to hwcaps subfolder ("" for plain) to path.
  std::map<std::string, std::map<std::string, std::string>, std::less<>> paths_;
};

/// Parses the bytes of a cache file; every count and string offset is checked
/// against their length.
Result<LinkerCache> ParseLinkerCache(std::string_view bytes);

}  // namespace portico::check
