// The dynamic linker's cache of library locations (/etc/ld.so.cache), read
// from its bytes. Only the current format ("glibc-ld.so.cache1.1") is read,
// and only its x86-64 entries.
//
//   Result<LinkerCache> cache = ParseLinkerCache(bytes);
//   std::optional<std::string> path = cache.value().Find("libz.so.1");
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "check_result.h"

namespace portico::check {

class LinkerCache;
Result<LinkerCache> ParseLinkerCache(std::string_view bytes);

/// Library file name to path, as the cache gives them.
class LinkerCache {
 public:
  /// The path the cache gives for a library name, if any.
  std::optional<std::string> Find(const std::string& name) const;
  /// Records name at path unless name already has one: the cache lists the
  /// preferred entry first.
  void Add(std::string name, std::string path);
  size_t size() const { return paths_.size(); }

 private:
  friend Result<LinkerCache> ParseLinkerCache(std::string_view bytes);

  std::map<std::string, std::string, std::less<>> paths_;
};

/// Parses the bytes of a cache file; every count and string offset is checked
/// against their length.
Result<LinkerCache> ParseLinkerCache(std::string_view bytes);

}  // namespace portico::check
