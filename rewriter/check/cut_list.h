// The cuts of one file, in the original file's offsets, kept compactly.
//
// A file of hundreds of megabytes can take millions of cuts, so a cut is not a
// record of fixed size. The common dense case, a cut of at most 16 bytes at
// most 7 bytes after the previous one and by the same pass, is one byte; any
// other cut is a marker byte and three variable-length numbers: the gap since
// the previous cut's end, its length and the pass that made it. Cuts are
// appended in order of offset and read back the same way. The bytes are held
// in blocks of a fixed size, so a growing list never copies itself.
//
//   CutList list;
//   list.Append({10, 3, 0});
//   for (CutList::Reader r(list); r.has_cut(); r.Next()) use(r.cut());
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace regprune::check {

/// Bytes [offset, offset + length) of the original were cut by pass `pass`.
struct OriginalCut {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint32_t pass = 0;
  bool operator==(const OriginalCut&) const = default;
};

class CutList {
 public:
  /// Appends `cut`, which must start at or after the end of the last one.
  void Append(const OriginalCut& cut);

  bool empty() const { return count_ == 0; }
  std::uint64_t size() const { return count_; }
  /// Bytes the cuts take.
  std::size_t encoded_bytes() const { return encoded_bytes_; }
  void Clear();

  /// Reads the cuts in order; the list must not change while it is read.
  class Reader {
   public:
    explicit Reader(const CutList& list);
    bool has_cut() const { return has_cut_; }
    const OriginalCut& cut() const { return cut_; }
    void Next();

   private:
    const std::vector<std::string>& blocks_;
    std::size_t block_ = 0;
    std::size_t at_ = 0;
    std::uint64_t previous_end_ = 0;
    OriginalCut cut_;
    bool has_cut_ = false;
  };

 private:
  std::vector<std::string> blocks_;  // a cut's bytes never straddle two
  std::size_t encoded_bytes_ = 0;
  std::uint64_t end_ = 0;   // of the last cut
  std::uint32_t pass_ = 0;  // of the last cut
  std::uint64_t count_ = 0;
};

}  // namespace regprune::check
