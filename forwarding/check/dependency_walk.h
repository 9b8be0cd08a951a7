// The objects an executable or library brings into a process, found as the
// dynamic linker finds them (breadth first, each library once), with the
// names each of them imports. As the linker does, a name is looked for once
// and a folder found missing is not asked again, so the walk costs what the
// objects' search paths hold, not the square of the chain's depth.
//
//   DependencyClosure closure = WalkDependencies(path, origin, object, search, reader);
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "check_result.h"
#include "elf_object.h"
#include "library_search.h"

namespace portico::check {

/// Reads the object at a path (the file system seam); an error's text names
/// the path, as ReadObjectFile's does.
using ObjectReader = std::function<Result<ElfObject>(const std::string& path)>;

/// A library an object opens itself by a name in its data
/// (dlopen("libcuda.so.1")), looked for from that object as for a needed one.
struct OpenedLibrary {
  std::string name;
  std::string path;         // the file found; empty when none is
  bool is_portico = false;  // it is libportico.so (under NVIDIA's name, in the drop-in folder)
};

/// One object of the closure and what it imports.
struct ObjectImports {
  std::string path;
  std::vector<ImportedSymbol> imports;
  CudaTraces cuda_traces;
  /// The NVIDIA libraries of cuda_traces it opens by name, when followed.
  std::vector<OpenedLibrary> opened;
};

/// A needed library that no candidate file provided.
struct UnresolvedLibrary {
  std::string name;
  std::string needed_by;
  std::vector<std::string> rejected;  // "PATH: reason" for candidates that exist but do not serve
  /// One of NVIDIA's libraries (libcuda.so.1, libcudart.so.12): the program
  /// does not start without it, whatever is preloaded.
  bool nvidia = false;
};

/// What the walk found: the starting object first.
struct DependencyClosure {
  std::vector<ObjectImports> objects;
  std::vector<UnresolvedLibrary> unresolved;
  /// The needed names that libportico.so takes the place of, each once
  /// (libcudart.so.12, libcuda.so.1), also without following.
  std::vector<std::string> replaced_libraries;
  /// Whether an object needs libportico.so by name (it is linked against it),
  /// or needs one of NVIDIA's names that libportico.so was found under.
  bool needs_portico = false;
  /// Where libportico.so was found under one of NVIDIA's names (a link in
  /// the drop-in folder); empty when it was not.
  std::string portico_found_at;
  std::string portico_needed_by;  // the first object that needs it
  /// The scope libportico.so is loaded under: that of the first object that
  /// needs it or, for a library preloaded beside the application, that of the
  /// starting object.
  SearchScope portico_loader;
};

/// Walks from object (read from path, in folder origin) through its needed
/// libraries. Those that libportico.so takes the place of are looked for,
/// as the program does not start without them, but not walked into: what
/// NVIDIA's libraries import is not the application's, and libportico.so
/// (needed by name, or found under NVIDIA's name) is FindRuntimeLibrary's to
/// follow. With follow false, only the starting object is taken.
DependencyClosure WalkDependencies(const std::string& path, const std::string& origin,
                                   ElfObject object, bool follow, const LibrarySearch& search,
                                   const ObjectReader& reader);

/// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path);

}  // namespace portico::check
