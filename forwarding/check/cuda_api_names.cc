/*
 * Builds constant tables from the generated cuda_api_names.inc by including it once per kind of
 * row, then answers lookups by name with searches over them. Every macro starts out expanding to
 * nothing. Before each inclusion one macro is redefined to emit an initializer, so that pass keeps
 * only its own kind of row and drops the rest; afterwards that macro is made empty again for the
 * next pass. The lookups rely on each table being ordered by name.
 */
#include "cuda_api_names.h"

#include <algorithm>
#include <iterator>

namespace portico::check {
namespace {

#define CUDA_FUNCTION(name)
#define DEVICE_FUNCTION(name)
#define CUDA_TYPE(name)
#define DEFAULT_RENAME(header, name, renamed)
#define PER_THREAD(name, suffix)
#define DECLARED(name, min, max)
#define HEADER_ONLY(name, min, max, is_template, imports)

#undef CUDA_FUNCTION
#define CUDA_FUNCTION(name) std::string_view(name),
constexpr std::string_view kFunctions[] = {
#include "cuda_api_names.inc"
};
#undef CUDA_FUNCTION
#define CUDA_FUNCTION(name)

#undef DEVICE_FUNCTION
#define DEVICE_FUNCTION(name) std::string_view(name),
constexpr std::string_view kDeviceFunctions[] = {
#include "cuda_api_names.inc"
};
#undef DEVICE_FUNCTION
#define DEVICE_FUNCTION(name)

#undef CUDA_TYPE
#define CUDA_TYPE(name) std::string_view(name),
constexpr std::string_view kTypes[] = {
#include "cuda_api_names.inc"
};
#undef CUDA_TYPE
#define CUDA_TYPE(name)

#undef DEFAULT_RENAME
#define DEFAULT_RENAME(header, name, renamed) DefaultRename{header, name, renamed},
constexpr DefaultRename kDefaultRenames[] = {
#include "cuda_api_names.inc"
};
#undef DEFAULT_RENAME
#define DEFAULT_RENAME(header, name, renamed)

struct PerThreadRename {
  std::string_view name;
  std::string_view suffix;
};

#undef PER_THREAD
#define PER_THREAD(name, suffix) PerThreadRename{name, suffix},
constexpr PerThreadRename kPerThread[] = {
#include "cuda_api_names.inc"
};
#undef PER_THREAD
#define PER_THREAD(name, suffix)

struct Declared {
  std::string_view name;
  int min_arguments;
  int max_arguments;
};

#undef DECLARED
#define DECLARED(name, min, max) Declared{name, min, max},
constexpr Declared kDeclared[] = {
#include "cuda_api_names.inc"
};
#undef DECLARED
#define DECLARED(name, min, max)

#undef HEADER_ONLY
#define HEADER_ONLY(name, min, max, is_template, imports) \
  HeaderOnlyOverload{name, min, max, is_template, imports},
constexpr HeaderOnlyOverload kHeaderOnly[] = {
#include "cuda_api_names.inc"
};

#undef CUDA_FUNCTION
#undef DEVICE_FUNCTION
#undef CUDA_TYPE
#undef DEFAULT_RENAME
#undef PER_THREAD
#undef DECLARED
#undef HEADER_ONLY

// The generator writes each kind of row sorted by name, for these searches.
bool Contains(std::span<const std::string_view> names, std::string_view name) {
  // A binary search: a table out of order by name would give wrong answers without any error.
  return std::ranges::binary_search(names, name);
}

// The rows of one name.
template <typename Row, size_t kSize>
std::span<const Row> RowsOf(const Row (&rows)[kSize], std::string_view name) {
  // Compares a row with the bare name, so lower_bound can search rows by a string_view key.
  const auto before = [](const Row& row, std::string_view key) { return row.name < key; };
  const Row* first = std::lower_bound(std::begin(rows), std::end(rows), name, before);
  // Rows with equal names sit together in a sorted table, so walking forward from the first
  // collects all of them; an absent name leaves first == last, an empty span.
  const Row* last = first;
  while (last != std::end(rows) && last->name == name) ++last;
  return {first, last};
}

}  // namespace

bool IsCudaFunctionName(std::string_view name) { return Contains(kFunctions, name); }

bool IsDeviceOnlyFunctionName(std::string_view name) { return Contains(kDeviceFunctions, name); }

bool IsCudaTypeName(std::string_view name) { return Contains(kTypes, name); }

std::string_view PerThreadSuffix(std::string_view name) {
  const auto found = std::ranges::lower_bound(kPerThread, name, {}, &PerThreadRename::name);
  // An absent name yields the empty view, which callers read as no per-thread rename.
  return found != std::end(kPerThread) && found->name == name ? found->suffix : "";
}

std::span<const DefaultRename> DefaultRenames() { return kDefaultRenames; }

std::span<const HeaderOnlyOverload> HeaderOnlyOverloads(std::string_view name) {
  return RowsOf(kHeaderOnly, name);
}

bool DeclarationTakes(std::string_view name, int arguments) {
  // True when any row of the name has a range holding the count, bounds included: a row of 1 to 2
  // accepts 2 and rejects 3. A name with no rows gives false.
  return std::ranges::any_of(RowsOf(kDeclared, name), [&](const Declared& declared) {
    return arguments >= declared.min_arguments && arguments <= declared.max_arguments;
  });
}

}  // namespace portico::check
