// A directory of its own for one test, removed with everything in it when the
// test is done.
//
//   ScratchDirectory scratch("regprune-cli");
//   scratch.Write("src/in.cu", "f(1, 2)\n");       // makes src/ as needed
//   Run({binary, scratch.Path("src/in.cu")});
//   EXPECT_EQ(scratch.Read("out.cu"), "f(1)\n");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace common::testing {

/// A fresh directory under /tmp, made by mkdtemp and removed by the destructor.
class ScratchDirectory {
 public:
  /// Makes /tmp/`prefix`-XXXXXX; aborts where it cannot, as no test can run then.
  explicit ScratchDirectory(std::string_view prefix = "regprune-portico-test");
  /// Removes the directory and everything in it, whatever modes a test left.
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  /// The directory itself.
  const std::filesystem::path& path() const { return path_; }
  /// The path of `name` inside the directory.
  std::string Path(std::string_view name) const;
  /// Writes `bytes` to `name` inside the directory, making its parents.
  void Write(std::string_view name, std::string_view bytes) const;
  /// The bytes of `name` inside the directory, or "" where it cannot be read.
  std::string Read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

/// The bytes of the file at `path`, or "" where it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
/// Writes `bytes` to the file at `path`, making its parents.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace common::testing
