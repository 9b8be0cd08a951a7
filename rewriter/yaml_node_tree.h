// The first document of a YAML stream as a tree of nodes in one arena.
//
//   Result<YamlDocument> doc = ComposeFirstDocument(bytes);
//   if (!doc.ok()) return doc.error();
//   if (doc.value().root) {
//     const YamlNode& root = doc.value().nodes[*doc.value().root];
//     for (std::uint32_t child : doc.value().Children(root)) ...
//   }
//
// Nodes refer to each other by index, so a tree of any depth is built, walked
// and freed without recursion. An alias stays a node of its own that names
// the anchored node; nothing is copied. Composition ends with the first
// document: later documents are never read, not even for syntax errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace regprune {

/// How deeply collections may nest inside one another. Deeper documents are
/// refused with "yaml: line N: exceeded max depth of 10000"; real rule files
/// nest four levels.
inline constexpr std::size_t kMaxYamlDepth = 10000;

/// What a YamlNode is.
enum class YamlNodeKind : std::uint8_t { kScalar, kSequence, kMapping, kAlias };

/// One node; what its fields hold depends on its kind.
struct YamlNode {
  YamlNodeKind kind = YamlNodeKind::kScalar;
  /// Scalar written plain, so its type follows from its text.
  bool plain = false;
  /// Alias naming a collection it stands inside of (which was not yet
  /// complete when the alias was read).
  bool refers_to_enclosing = false;
  /// 1-based line and column (in characters) where the node starts.
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  /// Index into YamlDocument::tags; 0 for a node without an explicit tag.
  std::uint32_t tag = 0;
  /// Alias: index of the anchored node.
  std::uint32_t target = 0;
  /// Scalar: its text; alias: the anchor name (both in YamlDocument::text).
  /// Sequence: its elements; mapping: key, value, key, value... (both in
  /// YamlDocument::children).
  std::size_t begin = 0;
  std::size_t size = 0;
};

/// A composed document. Everything lives in flat vectors.
struct YamlDocument {
  std::vector<YamlNode> nodes;
  std::vector<std::uint32_t> children;
  std::string text;
  /// Explicit tags as the reader reports them; entry 0 is the empty tag.
  std::vector<std::string> tags{std::string()};
  /// The document's top node; empty when the stream holds no document.
  std::optional<std::uint32_t> root;

  /// Text of a scalar, or anchor name of an alias.
  std::string_view Text(const YamlNode& node) const {
    return std::string_view(text).substr(node.begin, node.size);
  }
  /// Elements of a sequence, or keys and values in turn of a mapping.
  std::span<const std::uint32_t> Children(const YamlNode& node) const {
    return std::span<const std::uint32_t>(children).subspan(node.begin, node.size);
  }
  /// The node's explicit tag, empty if it has none.
  std::string_view Tag(const YamlNode& node) const { return tags[node.tag]; }
};

/// Composes the first document of `yaml` into a tree. Syntax errors, undefined
/// aliases and excessive nesting are errors with "yaml: " texts.
Result<YamlDocument> ComposeFirstDocument(std::string_view yaml);

}  // namespace regprune
