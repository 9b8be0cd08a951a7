/*
 * Reads the dynamic-linking facts of an x86-64 ELF object through libelf's section view. These
 * facts are its needed libraries, its search paths, its imported functions with their versions,
 * and the dynamic symbols it defines. ReadElfObject and ReadElfFile open a checked ElfHandle, and
 * ReadOpenObject then finds the dynamic, symbol, version and needed-version sections. It reads the
 * dynamic entries, then the symbols, and finally the CUDA traces through a byte reader. Before
 * libelf is asked for a section's data, every section and its linked string table are checked to
 * lie inside the file, and every table walk is bounded by entry counts.
 */
#include "elf_object.h"

#include <elf.h>
#include <gelf.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <map>
#include <string>

#include "elf_handle.h"

namespace portico::check {
namespace {

// libelf running out of memory says "out of memory": the object is not at
// fault, and the run says so as it says every lack of memory.
Error Corrupt(const std::string& what) {
  if (what.ends_with("out of memory")) return Error{"cannot allocate memory"};
  return Error{"corrupt ELF object: " + what};
}

// The sections that describe dynamic linking; any of them may be absent.
struct DynamicSections {
  Elf_Scn* dynamic = nullptr;
  Elf_Scn* symbols = nullptr;
  Elf_Scn* versions = nullptr;         // SHT_GNU_versym, parallel to the symbols
  Elf_Scn* needed_versions = nullptr;  // SHT_GNU_verneed
};

Result<GElf_Shdr> SectionHeader(Elf_Scn* section) {
  GElf_Shdr header;
  // Every section header lookup that fails comes back as a corrupt-object error that includes
  // libelf's reason.
  if (gelf_getshdr(section, &header) == nullptr) return Corrupt("section header: " + LibelfError());
  return header;
}

Result<DynamicSections> FindDynamicSections(Elf* elf) {
  size_t count = 0;
  // Asking for the section count first makes a bad count fail before any section is walked.
  if (elf_getshdrnum(elf, &count) != 0) return Corrupt("section count: " + LibelfError());
  DynamicSections found;
  for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr;
       section = elf_nextscn(elf, section)) {
    Result<GElf_Shdr> header = SectionHeader(section);
    if (!header.ok()) return header.error();
    Elf_Scn** slot = nullptr;
    switch (header.value().sh_type) {
      case SHT_DYNAMIC:
        slot = &found.dynamic;
        break;
      case SHT_DYNSYM:
        slot = &found.symbols;
        break;
      case SHT_GNU_versym:
        slot = &found.versions;
        break;
      case SHT_GNU_verneed:
        slot = &found.needed_versions;
        break;
      default:
        continue;
    }
    // Only the first section of each type is kept; later sections of the same type are ignored.
    if (*slot == nullptr) *slot = section;
  }
  return found;
}

// Whether a program header announces a dynamic segment.
Result<bool> HasDynamicSegment(Elf* elf) {
  size_t count = 0;
  if (elf_getphdrnum(elf, &count) != 0) return Corrupt("program header count: " + LibelfError());
  // gelf_getphdr takes an int index, so no header past INT_MAX is asked for.
  for (size_t i = 0; i < count && i <= INT_MAX; ++i) {
    GElf_Phdr header;
    if (gelf_getphdr(elf, static_cast<int>(i), &header) == nullptr) {
      return Corrupt("program header " + std::to_string(i) + ": " + LibelfError());
    }
    if (header.p_type == PT_DYNAMIC) return true;
  }
  return false;
}

// Whether a section's bytes lie inside the file. libelf checks this for an
// image in memory but not for a file it reads on demand, where it would
// allocate what the header claims before finding the file shorter.
Result<Done> CheckSectionFits(const GElf_Shdr& header, uint64_t size, const std::string& what) {
  // An SHT_NOBITS section takes no bytes in the file, so there is nothing to check.
  if (header.sh_type == SHT_NOBITS) return Done{};
  // Comparing against size - sh_offset after checking sh_offset avoids overflow, in the same way
  // as for the header tables.
  if (header.sh_offset > size || header.sh_size > size - header.sh_offset) {
    return Corrupt(what + ": the section (offset " + std::to_string(header.sh_offset) + ", " +
                   std::to_string(header.sh_size) + " bytes) lies past the end of the file (" +
                   std::to_string(size) + " bytes)");
  }
  return Done{};
}

// The same for the string table a section links to.
Result<Done> CheckLinkedStringsFit(Elf* elf, const GElf_Shdr& header, uint64_t size,
                                   const std::string& what) {
  Elf_Scn* strings = elf_getscn(elf, header.sh_link);
  // Failures here are left for elf_strptr to report later, with its own reason, when a string is
  // looked up.
  if (strings == nullptr) return Done{};  // elf_strptr says what is wrong
  GElf_Shdr strings_header;
  if (gelf_getshdr(strings, &strings_header) == nullptr) return Done{};
  return CheckSectionFits(strings_header, size, what + " strings");
}

// The whole data of a section, checked to be there.
Result<Elf_Data*> SectionData(Elf* elf, Elf_Scn* section, uint64_t size, const char* what) {
  GElf_Shdr header;
  if (gelf_getshdr(section, &header) == nullptr) {
    return Corrupt(std::string(what) + ": " + LibelfError());
  }
  if (Result<Done> fits = CheckSectionFits(header, size, what); !fits.ok()) return fits.error();
  if (Result<Done> fits = CheckLinkedStringsFit(elf, header, size, what); !fits.ok()) {
    return fits.error();
  }
  Elf_Data* data = elf_getdata(section, nullptr);
  if (data == nullptr) return Corrupt(std::string(what) + ": " + LibelfError());
  // A null buffer with a nonzero size would leave the entry readers with nothing to read from.
  if (data->d_buf == nullptr && data->d_size != 0) return Corrupt(std::string(what) + ": no data");
  return data;
}

// A string of the string table that section links to; libelf checks that the
// link names a string table and that the string ends inside it.
Result<std::string> LinkedString(Elf* elf, const GElf_Shdr& header, uint64_t offset,
                                 const char* what) {
  const char* text = elf_strptr(elf, header.sh_link, offset);
  if (text == nullptr) {
    return Corrupt(std::string(what) + ": no string at offset " + std::to_string(offset) +
                   " of the linked string table (" + LibelfError() + ")");
  }
  return std::string(text);
}

// How many whole entries of type fit in data.
size_t EntryCount(Elf* elf, const Elf_Data* data, Elf_Type type) {
  // Whole entries only. For example, 100 bytes of 16-byte dynamic entries give 6 entries, and the
  // 4 bytes left over are ignored. The count is capped at INT_MAX because the gelf_get functions
  // take int indices.
  const size_t entry_size = gelf_fsize(elf, type, 1, EV_CURRENT);
  if (entry_size == 0) return 0;
  const size_t count = data->d_size / entry_size;
  return count < INT_MAX ? count : INT_MAX;
}

Result<Done> ReadDynamicEntries(Elf* elf, uint64_t size, Elf_Scn* section, ElfObject& object) {
  Result<GElf_Shdr> header = SectionHeader(section);
  if (!header.ok()) return header.error();
  Result<Elf_Data*> data = SectionData(elf, section, size, "dynamic section");
  if (!data.ok()) return data.error();
  const size_t count = EntryCount(elf, data.value(), ELF_T_DYN);
  for (size_t i = 0; i < count; ++i) {
    GElf_Dyn entry;
    if (gelf_getdyn(data.value(), static_cast<int>(i), &entry) == nullptr) {
      return Corrupt("dynamic entry " + std::to_string(i) + ": " + LibelfError());
    }
    // DT_NULL ends the table; any entries after it are not read.
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag != DT_NEEDED && entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH) continue;
    // The strings come from the table that the dynamic section's sh_link names.
    Result<std::string> text = LinkedString(elf, header.value(), entry.d_un.d_val, "dynamic entry");
    if (!text.ok()) return text.error();
    if (entry.d_tag == DT_NEEDED) {
      // Needed libraries are kept in table order, while a later DT_RUNPATH or DT_RPATH replaces an
      // earlier one.
      object.needed.push_back(std::move(text.value()));
    } else if (entry.d_tag == DT_RUNPATH) {
      object.runpath = std::move(text.value());
    } else {
      object.rpath = std::move(text.value());
    }
  }
  return Done{};
}

// Version index to version name, from the versions the object needs. Both
// walks follow offsets the file gives, so each is bounded by its entry count
// and the section size, and every offset is checked by libelf.
Result<std::map<unsigned, std::string>> ReadNeededVersions(Elf* elf, uint64_t file_size,
                                                           Elf_Scn* section) {
  std::map<unsigned, std::string> names;
  Result<GElf_Shdr> header = SectionHeader(section);
  if (!header.ok()) return header.error();
  Result<Elf_Data*> data = SectionData(elf, section, file_size, "needed versions");
  if (!data.ok()) return data.error();
  const size_t size = data.value()->d_size;
  // The number of the smallest records that fit in the section limits both loops. Needed-file
  // records are counted against it with each pass, and auxiliary records are counted as a running
  // total across all files, so a circular chain of offsets still stops.
  const size_t max_entries = size / sizeof(Elf64_Vernaux);
  uint64_t offset = 0;
  size_t auxiliaries_seen = 0;
  for (size_t file = 0; file < header.value().sh_info && file <= max_entries; ++file) {
    GElf_Verneed need;
    if (offset > size || offset > INT_MAX ||
        gelf_getverneed(data.value(), static_cast<int>(offset), &need) == nullptr) {
      return Corrupt("needed version entry at offset " + std::to_string(offset) + " out of range");
    }
    // vn_aux is relative to its own needed-file record, and each vna_next is relative to the
    // current auxiliary record. For example, a record at 0 with vn_aux 16 puts the first version
    // at 16, and a vna_next of 16 puts the next one at 32.
    uint64_t aux_offset = offset + need.vn_aux;
    for (unsigned i = 0; i < need.vn_cnt && auxiliaries_seen <= max_entries; ++i) {
      ++auxiliaries_seen;
      GElf_Vernaux aux;
      if (aux_offset > size || aux_offset > INT_MAX ||
          gelf_getvernaux(data.value(), static_cast<int>(aux_offset), &aux) == nullptr) {
        return Corrupt("needed version at offset " + std::to_string(aux_offset) + " out of range");
      }
      Result<std::string> name = LinkedString(elf, header.value(), aux.vna_name, "version name");
      if (!name.ok()) return name.error();
      // The key is the version index with the hidden bit (0x8000) cleared, which matches how
      // symbols look it up below.
      names[aux.vna_other & 0x7fff] = std::move(name.value());
      if (aux.vna_next == 0) break;
      aux_offset += aux.vna_next;
    }
    // A vn_next of zero marks the last needed-file record.
    if (need.vn_next == 0) break;
    offset += need.vn_next;
  }
  return names;
}

Result<Done> ReadSymbols(Elf* elf, uint64_t size, const DynamicSections& sections,
                         ElfObject& object) {
  Result<GElf_Shdr> header = SectionHeader(sections.symbols);
  if (!header.ok()) return header.error();
  // The size limit is applied to the header's claimed size before SectionData, so an oversized
  // table is rejected before libelf reads it.
  if (header.value().sh_type != SHT_NOBITS &&
      header.value().sh_size / sizeof(Elf64_Sym) > kMaxDynamicSymbols) {
    return Corrupt("dynamic symbol table: " +
                   std::to_string(header.value().sh_size / sizeof(Elf64_Sym)) +
                   " symbols, more than the " + std::to_string(kMaxDynamicSymbols) +
                   " this command reads");
  }
  Result<Elf_Data*> data = SectionData(elf, sections.symbols, size, "dynamic symbol table");
  if (!data.ok()) return data.error();
  const size_t count = EntryCount(elf, data.value(), ELF_T_SYM);

  Elf_Data* versions = nullptr;
  if (sections.versions != nullptr) {
    Result<Elf_Data*> version_data = SectionData(elf, sections.versions, size, "symbol versions");
    if (!version_data.ok()) return version_data.error();
    versions = version_data.value();
    // Each symbol needs its own version entry, so a version table with fewer entries than the
    // symbol table is rejected.
    if (EntryCount(elf, versions, ELF_T_HALF) < count) {
      return Corrupt("the symbol version table is shorter than the dynamic symbol table");
    }
  }
  std::map<unsigned, std::string> version_names;
  // Version names are only useful when symbols carry version indices, so they are read only when
  // both sections are present.
  if (versions != nullptr && sections.needed_versions != nullptr) {
    Result<std::map<unsigned, std::string>> names =
        ReadNeededVersions(elf, size, sections.needed_versions);
    if (!names.ok()) return names.error();
    version_names = std::move(names.value());
  }

  for (size_t i = 1; i < count; ++i) {  // entry 0 is the null symbol
    GElf_Sym symbol;
    if (gelf_getsym(data.value(), static_cast<int>(i), &symbol) == nullptr) {
      return Corrupt("dynamic symbol " + std::to_string(i) + ": " + LibelfError());
    }
    const unsigned binding = GELF_ST_BIND(symbol.st_info);
    const unsigned type = GELF_ST_TYPE(symbol.st_info);
    // Only symbols that can bind across objects are considered; local ones are skipped.
    if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
    if (type == STT_SECTION || type == STT_FILE) continue;
    Result<std::string> name = LinkedString(elf, header.value(), symbol.st_name, "symbol name");
    if (!name.ok()) return name.error();
    // Symbols with an empty name are skipped.
    if (name.value().empty()) continue;
    GElf_Versym version = 1;  // VER_NDX_GLOBAL: no version
    if (versions != nullptr && gelf_getversym(versions, static_cast<int>(i), &version) == nullptr) {
      return Corrupt("symbol version " + std::to_string(i) + ": " + LibelfError());
    }
    if (symbol.st_shndx == SHN_UNDEF) {
      // Undefined data and TLS symbols are skipped. Undefined symbols of other types count as
      // function imports.
      if (type == STT_OBJECT || type == STT_TLS) continue;  // functions only
      // An index with no needed-version name, such as 0 or 1, gives the version "".
      auto known = version_names.find(version & 0x7fff);
      object.imports.push_back(
          {std::move(name.value()), known != version_names.end() ? known->second : ""});
    } else if ((version & 0x8000) == 0) {
      // A hidden version is reachable only by a lookup that names it.
      object.defined.push_back(std::move(name.value()));
    }
  }
  return Done{};
}

Result<ElfObject> ReadOpenObject(const ElfHandle& handle, const ByteReader& read) {
  Elf* elf = handle.get();

  Result<DynamicSections> sections = FindDynamicSections(elf);
  if (!sections.ok()) return sections.error();
  // Without a dynamic section, a PT_DYNAMIC segment tells a stripped object apart from a static
  // one. Either way the object fails, because dynamic facts are read only through sections.
  if (sections.value().dynamic == nullptr) {
    Result<bool> segment = HasDynamicSegment(elf);
    if (!segment.ok()) return segment.error();
    if (segment.value()) {
      return Error{
          "has a dynamic segment but no section headers to read it by (stripped of them?)"};
    }
    return Error{"no dynamic section: nothing is imported dynamically (a static executable?)"};
  }
  ElfObject object;
  Result<Done> dynamic = ReadDynamicEntries(elf, handle.size(), sections.value().dynamic, object);
  if (!dynamic.ok()) return dynamic.error();
  if (sections.value().symbols != nullptr) {
    Result<Done> symbols = ReadSymbols(elf, handle.size(), sections.value(), object);
    if (!symbols.ok()) return symbols.error();
  }
  // The CUDA traces are read last, once the dynamic facts have been read without error.
  object.cuda_traces = ReadCudaTraces(elf, handle.size(), read);
  return object;
}

}  // namespace

Result<ElfObject> ReadElfObject(std::span<char> image) {
  Result<ElfHandle> handle = ElfHandle::Open(image);
  if (!handle.ok()) return handle.error();
  const ByteReader read = [image](uint64_t offset, std::span<char> into) {
    // Reads that would go past the image return false instead of copying. The check tests the
    // offset first, so the subtraction cannot wrap around.
    if (offset > image.size() || into.size() > image.size() - offset) return false;
    std::memcpy(into.data(), image.data() + offset, into.size());
    return true;
  };
  return ReadOpenObject(handle.value(), read);
}

Result<ElfObject> ReadElfFile(int fd, uint64_t size) {
  Result<ElfHandle> handle = ElfHandle::OpenFile(fd, size);
  if (!handle.ok()) return handle.error();
  const ByteReader read = [fd](uint64_t offset, std::span<char> into) {
    size_t done = 0;
    while (done < into.size()) {
      // A read that fails or returns no bytes fails the whole read, and an interrupted read is
      // retried.
      const ssize_t got = pread(fd, into.data() + done, into.size() - done,
                                static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  };
  return ReadOpenObject(handle.value(), read);
}

}  // namespace portico::check
