#include "unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "git_binary_patch.h"
#include "git_blob_id.h"
#include "text_escaping.h"

namespace regprune::check {
namespace {

constexpr std::size_t kContext = 3;

// git's default colours: headers bold, hunk headers cyan, old red, new green.
constexpr std::string_view kMeta = "\033[1m";
constexpr std::string_view kFragment = "\033[36m";
constexpr std::string_view kOld = "\033[31m";
constexpr std::string_view kNew = "\033[32m";
constexpr std::string_view kReset = "\033[m";

// `path` without "." components and doubled slashes, which git apply
// refuses: "./src//a.cu" is "src/a.cu".
std::string WithoutDotComponents(std::string_view path) {
  std::string out;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (!component.empty() && component != ".") {
      if (!out.empty()) out += '/';
      out.append(component);
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// "a/" + path, in double quotes with C escapes when git would quote it.
std::string GitPath(std::string_view prefix, std::string_view given) {
  // An absolute path keeps its meaning only with its leading slash.
  const std::string path =
      given.starts_with('/') ? std::string(given) : WithoutDotComponents(given);
  return common::GitQuotedName(std::string(prefix) + path);
}

// Lines keep their line feed; the last may have none.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

// Old lines [old_begin, old_end) become `new_lines`.
struct Change {
  std::size_t old_begin;
  std::size_t old_end;
  std::vector<std::string> new_lines;
};

class DiffWriter {
 public:
  DiffWriter(std::string& out, bool color) : out_(out), color_(color) {}

  void Colored(std::string_view color, std::string_view text) {
    if (color_) out_.append(color);
    out_.append(text);
    if (color_) out_.append(kReset);
    out_ += '\n';
  }

  // One line of a hunk; `line` ends in its line feed or is the file's last.
  void Line(char sign, std::string_view line, std::string_view color) {
    const bool complete = line.ends_with('\n');
    if (complete) line.remove_suffix(1);
    if (color_ && !color.empty()) out_.append(color);
    out_ += sign;
    out_.append(line);
    if (color_ && !color.empty()) out_.append(kReset);
    out_ += '\n';
    if (!complete) out_.append("\\ No newline at end of file\n");
  }

 private:
  std::string& out_;
  bool color_;
};

std::string Range(std::size_t start, std::size_t count) {
  // git names an empty range by the line before it.
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

std::vector<Change> FindChanges(std::string_view original,
                                const std::vector<std::string_view>& lines,
                                const std::vector<std::size_t>& starts, const CutList& cuts) {
  auto line_of = [&starts](std::uint64_t offset) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                    starts.begin()) -
           1;
  };
  std::vector<Change> changes;
  // The stretch of lines being gathered: its first and last line and its
  // new text so far, up to `copied` in the original.
  std::size_t first = 0, last = 0;
  std::uint64_t copied = 0;
  std::string new_text;
  bool open = false;
  auto close = [&] {
    const std::size_t end = starts[last] + lines[last].size();
    new_text.append(original.substr(copied, end - copied));
    std::vector<std::string_view> fresh = SplitLines(new_text);
    // Lines a cut joined to an unchanged neighbour may stand as they were.
    std::size_t begin_old = first, end_old = last + 1;
    std::size_t begin_new = 0, end_new = fresh.size();
    while (begin_old < end_old && begin_new < end_new && lines[begin_old] == fresh[begin_new]) {
      ++begin_old;
      ++begin_new;
    }
    while (begin_old < end_old && begin_new < end_new && lines[end_old - 1] == fresh[end_new - 1]) {
      --end_old;
      --end_new;
    }
    // Changed lines that follow changed lines are one change, as git shows
    // them: the old lines, then the new.
    if (changes.empty() || changes.back().old_end != begin_old) {
      changes.push_back({begin_old, begin_old, {}});
    }
    Change& change = changes.back();
    change.old_end = end_old;
    for (std::size_t i = begin_new; i < end_new; ++i) change.new_lines.emplace_back(fresh[i]);
    new_text.clear();
    open = false;
  };
  for (CutList::Reader reader(cuts); reader.has_cut(); reader.Next()) {
    const OriginalCut& cut = reader.cut();
    if (cut.length == 0) continue;
    const std::size_t cut_first = line_of(cut.offset);
    std::size_t cut_last = line_of(cut.offset + cut.length - 1);
    // A cut line feed joins the next line to this one.
    if (original[cut.offset + cut.length - 1] == '\n' && cut_last + 1 < lines.size()) ++cut_last;
    if (open && cut_first > last) close();
    if (!open) {
      open = true;
      first = cut_first;
      last = cut_last;
      copied = starts[first];
    }
    new_text.append(original.substr(copied, cut.offset - copied));
    copied = cut.offset + cut.length;
    last = std::max(last, cut_last);
  }
  if (open) close();
  return changes;
}

// `original` without `cuts`.
std::string WithoutCuts(std::string_view original, const CutList& cuts) {
  std::string kept;
  std::uint64_t copied = 0;
  for (CutList::Reader reader(cuts); reader.has_cut(); reader.Next()) {
    kept.append(original.substr(copied, reader.cut().offset - copied));
    copied = reader.cut().offset + reader.cut().length;
  }
  kept.append(original.substr(copied));
  return kept;
}

std::string BlobId(std::string_view bytes) {
  Sha1 id = StartGitBlobId(bytes.size());
  id.Update(bytes);
  return id.HexDigest();
}

// "index OLD..NEW" as git abbreviates the ids, the new file being the old
// without the cuts.
std::string IndexLine(std::string_view original, const CutList& cuts) {
  Sha1 old_id = StartGitBlobId(original.size());
  old_id.Update(original);
  std::uint64_t removed = 0;
  for (CutList::Reader reader(cuts); reader.has_cut(); reader.Next())
    removed += reader.cut().length;
  Sha1 new_id = StartGitBlobId(original.size() - removed);
  std::uint64_t copied = 0;
  for (CutList::Reader reader(cuts); reader.has_cut(); reader.Next()) {
    new_id.Update(original.substr(copied, reader.cut().offset - copied));
    copied = reader.cut().offset + reader.cut().length;
  }
  new_id.Update(original.substr(copied));
  constexpr std::size_t kAbbreviated = 7;
  return "index " + old_id.HexDigest().substr(0, kAbbreviated) + ".." +
         new_id.HexDigest().substr(0, kAbbreviated);
}

}  // namespace

void AppendUnifiedDiff(std::string& out, std::string_view path, std::string_view original,
                       const CutList& cuts, bool color, bool executable) {
  DiffWriter writer(out, color);
  const std::string old_name = GitPath("a/", path);
  const std::string new_name = GitPath("b/", path);
  writer.Colored(kMeta, "diff --git " + old_name + " " + new_name);
  if (original.find('\0') != std::string_view::npos) {
    // git apply checks a binary change against both blob ids, in full.
    const std::string changed = WithoutCuts(original, cuts);
    writer.Colored(kMeta, "index " + BlobId(original) + ".." + BlobId(changed) +
                              (executable ? " 100755" : " 100644"));
    AppendGitBinaryPatch(out, original, changed);
    return;
  }
  writer.Colored(kMeta, IndexLine(original, cuts));
  // As git does, a tab ends a name holding a space: patch reads a name up to
  // a tab, where a space could be part of it.
  const std::string_view name_end = path.find(' ') != std::string_view::npos ? "\t" : "";
  writer.Colored(kMeta, "--- " + old_name + std::string(name_end));
  writer.Colored(kMeta, "+++ " + new_name + std::string(name_end));

  const std::vector<std::string_view> lines = SplitLines(original);
  std::vector<std::size_t> starts;
  starts.reserve(lines.size());
  for (std::size_t at = 0; std::string_view line : lines) {
    starts.push_back(at);
    at += line.size();
  }
  const std::vector<Change> changes = FindChanges(original, lines, starts, cuts);

  // Lines the new file has gained (less lost) before the hunk being written.
  std::ptrdiff_t shift = 0;
  for (std::size_t c = 0; c < changes.size();) {
    // A hunk takes every change within twice the context of the one before.
    std::size_t end = c + 1;
    while (end < changes.size() &&
           changes[end].old_begin - changes[end - 1].old_end <= 2 * kContext) {
      ++end;
    }
    const std::size_t old_start = changes[c].old_begin - std::min(changes[c].old_begin, kContext);
    const std::size_t old_stop = std::min(lines.size(), changes[end - 1].old_end + kContext);
    std::ptrdiff_t growth = 0;
    for (std::size_t i = c; i < end; ++i) {
      growth += static_cast<std::ptrdiff_t>(changes[i].new_lines.size()) -
                static_cast<std::ptrdiff_t>(changes[i].old_end - changes[i].old_begin);
    }
    const std::size_t old_count = old_stop - old_start;
    const auto new_count =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_count) + growth);
    const auto new_start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_start) + shift);
    writer.Colored(kFragment, "@@ -" + Range(old_start, old_count) + " +" +
                                  Range(new_start, new_count) + " @@");
    std::size_t at = old_start;
    for (std::size_t i = c; i < end; ++i) {
      for (; at < changes[i].old_begin; ++at) writer.Line(' ', lines[at], {});
      for (; at < changes[i].old_end; ++at) writer.Line('-', lines[at], kOld);
      for (const std::string& line : changes[i].new_lines) writer.Line('+', line, kNew);
    }
    for (; at < old_stop; ++at) writer.Line(' ', lines[at], {});
    shift += growth;
    c = end;
  }
}

}  // namespace regprune::check
