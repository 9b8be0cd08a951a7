// Where libportico.so's own needed library, the runtime library
// libhalyard.so, is for one application: libportico.so is found from the
// object that needs it (or is taken as preloaded beside the application),
// and libhalyard.so from libportico.so, as the dynamic linker finds them.
//
//   RuntimeLibrary found = FindRuntimeLibrary(closure, search, reader);
//   if (found.outcome == RuntimeLibrary::Outcome::kFound) Check(found.defined);
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dependency_walk.h"
#include "elf_object.h"
#include "library_search.h"

namespace portico::check {

/// The name libportico.so records for its runtime library.
inline constexpr char kRuntimeLibraryName[] = "libhalyard.so";

/// The symbol the link stub defines so that it is known for what it is.
inline constexpr char kLinkStubMarker[] = "halyard_link_stub_marker";

/// The runtime library the counterparts are checked against.
struct RuntimeLibrary {
  enum class Outcome {
    kFound,     // found by the search, or given
    kLinkStub,  // the link stub, which answers 34 to every call that returns a status
    kNotFound,
  };
  Outcome outcome = Outcome::kNotFound;
  bool given = false;        // named by the user, not searched for
  std::string path;          // the file, when found
  std::string portico_path;  // the libportico.so it was found from; empty when preloaded or given
  bool portico_needed = false;  // an object needs libportico.so by name
  std::vector<std::string> rejected;  // "PATH: reason" for candidates that exist but do not serve
  std::set<std::string> defined;      // the names it defines
  /// libportico.so itself, when an object needs it and it is not found.
  std::optional<UnresolvedLibrary> portico_not_found;
};

/// Whether an object is the link stub.
bool IsLinkStub(const ElfObject& object);

/// The runtime library of an object read from a path the user gave.
RuntimeLibrary GivenRuntimeLibrary(std::string path, const ElfObject& object);

/// Finds libportico.so as closure's objects load it, then its runtime
/// library. An application that does not need libportico.so by name gets it
/// preloaded: loaded from the starting object's scope.
RuntimeLibrary FindRuntimeLibrary(const DependencyClosure& closure, const LibrarySearch& search,
                                  const ObjectReader& reader);

/// The runtime library to check a closure against when none is given: looked
/// for (with follow) when the closure imports CUDA names or needs
/// libportico.so, none otherwise. A libportico.so not found joins the
/// closure's unresolved libraries.
std::optional<RuntimeLibrary> RuntimeLibraryFor(DependencyClosure& closure, bool follow,
                                                const LibrarySearch& search,
                                                const ObjectReader& reader);

}  // namespace portico::check
