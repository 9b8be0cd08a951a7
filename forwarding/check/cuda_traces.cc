#include "cuda_traces.h"

#include <elf.h>
#include <gelf.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "elf_handle.h"
#include "entry_table.h"

namespace portico::check {
namespace {

constexpr std::string_view kDriverLibrary = "libcuda.so";
constexpr std::string_view kRuntimeLibrary = "libcudart.so";
// What both names begin with: one search finds either.
constexpr std::string_view kNvidiaLibraryStem = "libcuda";
constexpr size_t kLongestName = 96;
// nvcc writes its build into the fatbinary's header, near the start.
constexpr std::string_view kNvccBuild = "Build cuda_";
constexpr uint64_t kFatbinHead = 64 << 10;
constexpr uint64_t kPiece = 1 << 20;
// Enough for the longest name read after a match.
constexpr uint64_t kTail = kLongestName + 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A byte that could continue a file name before "libcuda.so": then the
// string is another library's name ("mylibcuda.so").
bool ContinuesName(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' ||
         c == '.' || c == '+';
}

bool Fits(const GElf_Shdr& header, uint64_t size) {
  return header.sh_offset <= size && header.sh_size <= size - header.sh_offset;
}

void ReadFunctions(Elf* elf, uint64_t size, Elf_Scn* section, const GElf_Shdr& header,
                   std::unordered_set<std::string>& seen, CudaTraces& traces) {
  if (header.sh_size / sizeof(Elf64_Sym) > kMaxDynamicSymbols) return;
  // Read from a file, libelf would allocate what a corrupt header claims for
  // the names before finding the file shorter.
  GElf_Shdr strings;
  Elf_Scn* strings_section = elf_getscn(elf, header.sh_link);
  if (strings_section == nullptr || gelf_getshdr(strings_section, &strings) == nullptr ||
      !Fits(strings, size)) {
    return;
  }
  Elf_Data* data = elf_getdata(section, nullptr);
  if (data == nullptr || data->d_buf == nullptr) return;
  const size_t count = data->d_size / sizeof(Elf64_Sym);
  for (size_t i = 1; i < count; ++i) {
    GElf_Sym symbol;
    if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr) return;
    const unsigned type = GELF_ST_TYPE(symbol.st_info);
    if (symbol.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_GNU_IFUNC)) continue;
    const char* name = elf_strptr(elf, header.sh_link, symbol.st_name);
    if (name == nullptr) return;
    const std::string_view text(name);
    if (!IsCudaName(text) || text.starts_with("__")) continue;
    if (seen.emplace(text).second) traces.defined_functions.emplace_back(text);
  }
}

bool IsNameByte(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A CUDA entry's name at text[at] as a string of its own (after NUL or at
// the section's start, ending in NUL).
std::optional<std::string_view> CudaNameAt(std::string_view text, size_t at, bool at_start) {
  if (!at_start && text[at - 1] != '\0') return std::nullopt;
  size_t end = at;
  while (end < text.size() && end - at <= kLongestName && IsNameByte(text[end])) ++end;
  if (end >= text.size() || text[end] != '\0') return std::nullopt;
  const std::string_view name = text.substr(at, end - at);
  if (!IsCudaName(name)) return std::nullopt;
  return name;
}

// The NVIDIA library names and the CUDA names in the section's bytes, read a
// piece at a time; each piece starts one byte early, so that what precedes a
// match is seen, and reads kTail bytes on, so that what follows it is.
// Whether the scan has found all it looks for: an object that names both
// libraries is rare, and which of them it opens tells the same.
bool ScanComplete(const CudaTraces& traces) {
  return (!traces.driver_library.empty() || !traces.runtime_library.empty()) &&
         traces.names_in_data.size() >= kMaxNamesInData;
}

void FindNamesInData(const GElf_Shdr& header, const ByteReader& read,
                     std::unordered_set<std::string>& seen_names, CudaTraces& traces) {
  std::string buffer;
  for (uint64_t at = 0; at < header.sh_size && !ScanComplete(traces); at += kPiece) {
    const uint64_t begin = at == 0 ? 0 : at - 1;
    const uint64_t end = std::min(header.sh_size, at + kPiece + kTail);
    buffer.resize(end - begin);
    if (!read(header.sh_offset + begin, buffer)) return;
    const std::string_view text(buffer);
    const size_t first = at - begin;
    for (size_t i = text.find(kNvidiaLibraryStem, first);
         i != std::string_view::npos && i < first + kPiece;
         i = text.find(kNvidiaLibraryStem, i + 1)) {
      if (traces.driver_library.empty()) {
        if (std::optional<std::string> name = DriverLibraryAt(text, i)) {
          traces.driver_library = *name;
        }
      }
      if (traces.runtime_library.empty()) {
        if (std::optional<std::string> name = RuntimeLibraryAt(text, i)) {
          traces.runtime_library = *name;
        }
      }
    }
    for (size_t i = text.find("cu", first);
         i != std::string_view::npos && i < first + kPiece &&
         traces.names_in_data.size() < kMaxNamesInData;
         i = text.find("cu", i + 1)) {
      std::optional<std::string_view> name = CudaNameAt(text, i, begin + i == 0);
      if (name && seen_names.emplace(*name).second) traces.names_in_data.emplace_back(*name);
    }
  }
}

std::optional<int> FindNvccMajor(const GElf_Shdr& header, const ByteReader& read) {
  std::string buffer(std::min(header.sh_size, kFatbinHead), '\0');
  if (!read(header.sh_offset, buffer)) return std::nullopt;
  const size_t at = std::string_view(buffer).find(kNvccBuild);
  if (at == std::string_view::npos) return std::nullopt;
  int major = 0;
  size_t i = at + kNvccBuild.size();
  const size_t digits_start = i;
  while (i < buffer.size() && i - digits_start < 4 && IsDigit(buffer[i])) {
    major = major * 10 + (buffer[i++] - '0');
  }
  if (i == digits_start || i == buffer.size() || buffer[i] != '.') return std::nullopt;
  return major;
}

}  // namespace

namespace {

std::optional<std::string> LibraryAt(std::string_view text, size_t at, std::string_view stem) {
  if (text.substr(at, stem.size()) != stem) return std::nullopt;
  if (at > 0 && ContinuesName(text[at - 1])) return std::nullopt;
  size_t end = at + stem.size();
  // Version parts: ".1", ".1.2"; a dot with no digits after it is no name.
  while (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) {
    end += 2;
    while (end < text.size() && IsDigit(text[end])) ++end;
  }
  if (end >= text.size() || text[end] != '\0') return std::nullopt;
  return std::string(text.substr(at, end - at));
}

}  // namespace

bool IsEntryPointFetcher(std::string_view name) {
  return name == "cuGetProcAddress" || name == "cuGetProcAddress_v2" ||
         name == "cudaGetDriverEntryPoint" || name == "cudaGetDriverEntryPointByVersion";
}

std::optional<std::string> DriverLibraryAt(std::string_view text, size_t at) {
  return LibraryAt(text, at, kDriverLibrary);
}

std::optional<std::string> RuntimeLibraryAt(std::string_view text, size_t at) {
  return LibraryAt(text, at, kRuntimeLibrary);
}

CudaTraces ReadCudaTraces(Elf* elf, uint64_t size, const ByteReader& read) {
  CudaTraces traces;
  size_t names = 0;
  if (elf_getshdrstrndx(elf, &names) != 0) return traces;
  std::unordered_set<std::string> seen;
  std::unordered_set<std::string> seen_names;
  for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr;
       section = elf_nextscn(elf, section)) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) == nullptr || !Fits(header, size)) continue;
    if (header.sh_type == SHT_SYMTAB || header.sh_type == SHT_DYNSYM) {
      ReadFunctions(elf, size, section, header, seen, traces);
      continue;
    }
    if (header.sh_type != SHT_PROGBITS || (header.sh_flags & SHF_ALLOC) == 0 ||
        (header.sh_flags & (SHF_WRITE | SHF_EXECINSTR)) != 0) {
      continue;
    }
    const char* name = elf_strptr(elf, names, header.sh_name);
    if (name != nullptr && std::string_view(name) == ".nv_fatbin") {
      // Device code: only its header tells anything here.
      if (!traces.nvcc_major) traces.nvcc_major = FindNvccMajor(header, read);
    } else {
      if (!ScanComplete(traces)) FindNamesInData(header, read, seen_names, traces);
    }
  }
  return traces;
}

}  // namespace portico::check
