// Reading a composed YAML document the way a decoder does: aliases resolved,
// "<<" merge keys applied, and a budget on how much aliasing may multiply.
//
//   YamlWalker walker(document);
//   Result<YamlWalker::Reached> root = walker.Reach(*document.root, false);
//   if (root.value().node->kind == YamlNodeKind::kMapping) {
//     Result<std::vector<YamlWalker::Field>> fields = walker.Fields(*root.value().node, false);
//     for (const YamlWalker::Field& field : fields.value())
//       ... walker.Reach(field.value, field.shared)
//   }
//
// Every error is fatal to the document: an alias inside its own anchor, a
// merge of something that is not a mapping, too much aliasing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "yaml_node_tree.h"

namespace regprune {

/// How many nodes decoding may visit through aliases and "<<" merges before
/// it gives up with "yaml: document contains excessive aliasing". Visits that
/// need no alias or merge are free, so a file without them is never refused;
/// the limit stops documents whose aliases multiply a small text into a huge
/// one (e.g. many aliases of a rule whose removal list is itself long).
inline constexpr std::size_t kMaxAliasedNodeVisits = 1'000'000;

/// How many bytes of scalar text decoding may copy through aliases and merges
/// before it gives up the same way: a few aliases of one very long scalar
/// would otherwise stay under the visit limit yet fill the memory.
inline constexpr std::size_t kMaxAliasedTextBytes = std::size_t{64} << 20;

class YamlWalker {
 public:
  /// `document` must outlive the walker.
  explicit YamlWalker(const YamlDocument& document) : doc_(document) {}

  /// A node reached from its parent. `shared` is true when the way to it led
  /// through an alias or a merge; such visits are charged to the budget.
  struct Reached {
    const YamlNode* node;
    bool shared;
  };

  /// A key and value of a mapping as a decoder sees them, merges applied.
  struct Field {
    std::string_view key;
    const YamlNode* key_node;
    std::uint32_t value;
    bool shared;
  };

  /// The node at `index`, through the alias it may be.
  Result<Reached> Reach(std::uint32_t index, bool shared);

  /// The fields of `mapping` with its "<<" merges applied: a key is taken
  /// from the first source that has it, in the order: the mapping itself, then
  /// its merge sources in the order written, each followed by whatever it
  /// merges. Merged fields come first, in document order, then the mapping's
  /// own. Keys that are not scalars are left out.
  Result<std::vector<Field>> Fields(const YamlNode& mapping, bool shared);

  /// Whether `node` is a null scalar: "~", "null", empty and the like when
  /// plain, or anything tagged !!null.
  bool IsNull(const YamlNode& node) const;

  /// The short tag a message names `node` by ("!!str", "!!seq", "!foo"...).
  std::string MessageTag(const YamlNode& node) const;

  const YamlDocument& document() const { return doc_; }

 private:
  Result<Done> Charge(std::size_t bytes);
  bool IsMergeKey(const YamlNode& node) const;
  Result<std::vector<Field>> MergedFields(const YamlNode& mapping, bool shared);
  Result<Done> MergeSources(std::uint32_t value, std::vector<Reached>& out);

  const YamlDocument& doc_;
  std::size_t aliased_visits_ = 0;
  std::size_t aliased_bytes_ = 0;
};

}  // namespace regprune
