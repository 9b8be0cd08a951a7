/*
 * Tests ParseLinkerCache and LinkerCache::Find on three kinds of input: caches built byte by byte
 * by CacheBytes, one written by ldconfig into a temporary folder, and this machine's
 * /etc/ld.so.cache. Find takes a library name and the hwcaps subfolders the processor supports,
 * best first, and returns the path of the best entry that fits or nothing. Errors are checked only
 * by how their text begins, so wording after that prefix may change.
 */
#include "linker_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "library_search.h"

namespace portico::check {
namespace {

// Flag words written as they stand; the i386 one marks an entry Find is expected to pass over, as
// libz.so.1 shows.
constexpr uint32_t kX8664Libc6 = 0x0303;
constexpr uint32_t kI386Libc6 = 0x0003;
// Set together with a small number in an entry's hwcap, that number indexes the subfolder names in
// the extension.
constexpr uint64_t kHwcapExtension = uint64_t{1} << 62;

// An entry as CacheBytes writes it; hwcap 0 makes a plain entry with no subfolder.
struct CacheEntry {
  uint32_t flags;
  std::string name;
  std::string path;
  uint64_t hwcap = 0;
};

// Writes in the host's byte order, while byte 28 of the header declares little-endian.
void Put32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
void Put64(std::string& bytes, size_t at, uint64_t value) { std::memcpy(&bytes[at], &value, 8); }

// A cache file as ldconfig writes it: header, entries, strings, then the
// extension naming the glibc-hwcaps subfolders (index 0, 1, ...).
std::string CacheBytes(const std::vector<CacheEntry>& entries,
                       const std::vector<std::string>& hwcaps_subfolders = {}) {
  // Layout: the 20-byte magic string, a 48-byte header (entry count at 20, byte order at 28,
  // extension offset at 32), then 24 bytes per entry. With two entries the strings start at 48 + 2
  // * 24 = 96.
  std::string bytes = "glibc-ld.so.cache1.1";
  bytes.resize(48 + 24 * entries.size(), '\0');
  Put32(bytes, 20, static_cast<uint32_t>(entries.size()));
  bytes[28] = 2;  // little-endian
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = 48 + 24 * i;
    Put32(bytes, at, entries[i].flags);
    // Each string offset counts from the start of the file and is the size before the string is
    // appended; the string ends with a NUL.
    Put32(bytes, at + 4, static_cast<uint32_t>(bytes.size()));
    bytes += entries[i].name + '\0';
    Put32(bytes, at + 8, static_cast<uint32_t>(bytes.size()));
    bytes += entries[i].path + '\0';
    Put64(bytes, at + 16, entries[i].hwcap);
  }
  // Without subfolder names there is no extension, and the offset at 32 stays zero.
  if (hwcaps_subfolders.empty()) return bytes;
  std::vector<uint32_t> offsets;
  for (const std::string& name : hwcaps_subfolders) {
    offsets.push_back(static_cast<uint32_t>(bytes.size()));
    bytes += name + '\0';
  }
  // Pads to a multiple of 4 before the offset table: a size of 101 becomes 104.
  bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
  const size_t table = bytes.size();
  bytes.resize(table + 4 * offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) Put32(bytes, table + 4 * i, offsets[i]);
  const size_t extension = bytes.size();
  // The extension holds a magic word and a section count of 1; its one section, of type 1, gives
  // the table's offset at +16 and its size at +20, and the header points to it at 32.
  bytes.resize(extension + 8 + 16);
  Put32(bytes, 32, static_cast<uint32_t>(extension));
  Put32(bytes, extension, 0xeaa42174);
  Put32(bytes, extension + 4, 1);
  Put32(bytes, extension + 8, 1);  // the glibc-hwcaps section
  Put32(bytes, extension + 16, static_cast<uint32_t>(table));
  Put32(bytes, extension + 20, static_cast<uint32_t>(4 * offsets.size()));
  return bytes;
}

// Traced: libz.so.1 has only an i386 entry, so nothing is found. For libm.so.6, v4 picks index 2
// and v3 picks index 1; with only v2, which has no entry, Find falls back to the plain one.
// libfast.so has no plain entry, so v2 finds nothing. libodd.so's index 7 is past the three names,
// so only its plain entry remains.
TEST(LinkerCache, FindsTheBestEntryTheProcessorSupports) {
  // As ldconfig lists them: for each name the hwcaps entries by priority,
  // then the plain one.
  Result<LinkerCache> cache = ParseLinkerCache(CacheBytes(
      {
          {kI386Libc6, "libz.so.1", "/usr/lib/i386-linux-gnu/libz.so.1"},
          {kX8664Libc6, "libm.so.6", "/l/glibc-hwcaps/x86-64-v4/libm.so.6", kHwcapExtension | 2},
          {kX8664Libc6, "libm.so.6", "/l/glibc-hwcaps/x86-64-v3/libm.so.6", kHwcapExtension | 1},
          {kX8664Libc6, "libm.so.6", "/l/libm.so.6"},
          {kX8664Libc6, "libfast.so", "/l/glibc-hwcaps/x86-64-v3/libfast.so", kHwcapExtension | 1},
          // An index past the subfolder names: no processor's.
          {kX8664Libc6, "libodd.so", "/l/odd/libodd.so", kHwcapExtension | 7},
          {kX8664Libc6, "libodd.so", "/l/libodd.so"},
      },
      {"x86-64-v2", "x86-64-v3", "x86-64-v4"}));
  ASSERT_TRUE(cache.ok()) << cache.error().text;
  const LinkerCache& found = cache.value();
  // Best level first, the order Find takes.
  const std::vector<std::string> v4 = {"x86-64-v4", "x86-64-v3", "x86-64-v2"};
  const std::vector<std::string> v3 = {"x86-64-v3", "x86-64-v2"};
  const std::vector<std::string> v2 = {"x86-64-v2"};
  const struct {
    const char* name;
    std::vector<std::string> subfolders;
    std::optional<std::string> path;
  } cases[] = {
      {"libz.so.1", v4, std::nullopt},
      {"libm.so.6", v4, "/l/glibc-hwcaps/x86-64-v4/libm.so.6"},
      {"libm.so.6", v3, "/l/glibc-hwcaps/x86-64-v3/libm.so.6"},
      {"libm.so.6", v2, "/l/libm.so.6"},
      {"libm.so.6", {}, "/l/libm.so.6"},
      {"libfast.so", v3, "/l/glibc-hwcaps/x86-64-v3/libfast.so"},
      {"libfast.so", v2, std::nullopt},
      {"libodd.so", v4, "/l/libodd.so"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found.Find(c.name, c.subfolders), c.path)
        << c.name << " with " << c.subfolders.size() << " levels";
  }
}

TEST(LinkerCache, RefusesWhatDoesNotFit) {
  const std::string good = CacheBytes({{kX8664Libc6, "libm.so.6", "/lib/libm.so.6"}});
  // Each copy breaks one field of good: 1000 entries cannot fit the file's size; a name offset
  // equal to the size points one past the end; cutting the last byte takes away the path's NUL; 3
  // at byte 28 marks the other byte order.
  std::string too_many = good;
  Put32(too_many, 20, 1000);
  std::string name_out_of_range = good;
  Put32(name_out_of_range, 48 + 4, static_cast<uint32_t>(good.size()));
  std::string unterminated = good.substr(0, good.size() - 1);
  std::string big_endian = good;
  big_endian[28] = 3;
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty", "", "not a linker cache in the format glibc-ld.so.cache1.1"},
      {"old format", "ld.so-1.7.0" + std::string(64, '\0'), "not a linker cache"},
      {"header cut short", good.substr(0, 40), "not a linker cache"},
      {"too many entries", too_many, "corrupt linker cache: 1000 entries do not fit"},
      {"name out of range", name_out_of_range,
       "corrupt linker cache: entry 0 has a string offset out of range"},
      {"unterminated path", unterminated,
       "corrupt linker cache: entry 0 has a string offset out of range"},
      {"big-endian", big_endian, "a linker cache for another byte order"},
  };
  for (const auto& c : cases) {
    Result<LinkerCache> cache = ParseLinkerCache(c.bytes);
    ASSERT_FALSE(cache.ok()) << c.what;
    // rfind with position 0 returns 0 only when the text begins with the expected prefix.
    EXPECT_EQ(cache.error().text.rfind(c.error, 0), 0u) << c.what << ": " << cache.error().text;
  }
}

// What ldconfig itself writes for a library in a folder and in that folder's
// glibc-hwcaps/x86-64-v2: the entry of the level, then the plain one.
TEST(LinkerCache, ReadsTheHwcapsEntriesLdconfigWrites) {
  std::string ldconfig;
  // Takes the last of the two paths that exists, and skips the test when neither does.
  for (const char* path : {"/sbin/ldconfig", "/usr/sbin/ldconfig"}) {
    if (std::ifstream(path).good()) ldconfig = path;
  }
  if (ldconfig.empty()) GTEST_SKIP() << "no ldconfig";
  char folder_template[] = "/tmp/linker_cache_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::string level = folder + "/glibc-hwcaps/x86-64-v2";
  // Copies the built library both into the folder and into its glibc-hwcaps/x86-64-v2 subfolder,
  // then writes a conf file naming the folder.
  ASSERT_EQ(std::system(("mkdir -p " + level + " && cp " CHECK_MIDDLE_LIBRARY " " + level +
                         " && cp " CHECK_MIDDLE_LIBRARY " " + folder + " && echo " + folder +
                         " > " + folder + "/conf")
                            .c_str()),
            0);
  // -C and -f keep ldconfig on the temporary cache and conf; without the rights to run it, the
  // test skips rather than fails.
  const int written = std::system((ldconfig + " -X -C " + folder + "/cache -f " + folder +
                                   "/conf 2>/dev/null")
                                      .c_str());
  std::ifstream file(folder + "/cache", std::ios::binary);
  if (written != 0 || !file) {
    (void)std::system(("rm -rf " + folder).c_str());
    GTEST_SKIP() << "ldconfig cannot write a cache here";
  }
  std::stringstream bytes;
  bytes << file.rdbuf();
  (void)std::system(("rm -rf " + folder).c_str());
  Result<LinkerCache> cache = ParseLinkerCache(bytes.str());
  ASSERT_TRUE(cache.ok()) << cache.error().text;
  // With v2 supported the subfolder's entry wins; with only v3 supported the plain folder's entry
  // is taken.
  EXPECT_EQ(cache.value().Find("libcheck_middle.so", {"x86-64-v3", "x86-64-v2"}),
            level + "/libcheck_middle.so");
  EXPECT_EQ(cache.value().Find("libcheck_middle.so", {"x86-64-v3"}),
            folder + "/libcheck_middle.so");
}

// The machine's own cache, as ldconfig wrote it, names a C library that exists.
TEST(LinkerCache, ReadsThisMachinesCache) {
  std::ifstream file("/etc/ld.so.cache", std::ios::binary);
  if (!file) GTEST_SKIP() << "no /etc/ld.so.cache";
  std::stringstream bytes;
  bytes << file.rdbuf();
  Result<LinkerCache> cache = ParseLinkerCache(bytes.str());
  ASSERT_TRUE(cache.ok()) << cache.error().text;
  // Called without a subfolder list; the test checks only that the path given for libc.so.6 can be
  // opened.
  std::optional<std::string> libc = cache.value().Find("libc.so.6");
  ASSERT_TRUE(libc.has_value());
  EXPECT_TRUE(std::ifstream(*libc).good()) << *libc;
}

}  // namespace
}  // namespace portico::check
