/*
 * Reads mapping fields, null checks and message tags from a composed YAML document the way a
 * decoder does, following aliases and applying "<<" merges. Reach is the single path through an
 * alias, and Charge counts each node reached through an alias or merge against one budget that the
 * walker keeps for its whole life, so a walker should serve one document. Fields hands mappings
 * with a merge key to MergedFields, which walks the merge chain with an explicit stack and asks
 * MergeSources for each "<<" value's mappings.
 */
#include "yaml_walker.h"

#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "yaml_event_parser.h"
#include "yaml_scalar_tag.h"

namespace regprune {
namespace {
// Explicit tags are compared in their full form; ShortTag is used only for messages.
constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";
constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";
}  // namespace

// One visit plus the scalar's bytes per call; the call that first passes either limit fails, e.g.
// the 1,000,001st visit.
Result<Done> YamlWalker::Charge(std::size_t bytes) {
  ++aliased_visits_;
  aliased_bytes_ += bytes;
  if (aliased_visits_ > kMaxAliasedNodeVisits || aliased_bytes_ > kMaxAliasedTextBytes) {
    return Error{"yaml: document contains excessive aliasing"};
  }
  return Done{};
}

// An alias is followed one step to its target and turns `shared` on, so everything below it is
// charged too; only scalars add bytes.
Result<YamlWalker::Reached> YamlWalker::Reach(std::uint32_t index, bool shared) {
  const YamlNode* node = &doc_.nodes[index];
  if (node->kind == YamlNodeKind::kAlias) {
    if (node->refers_to_enclosing) {
      return YamlErrorAt(node->line,
                         "anchor '" + std::string(doc_.Text(*node)) + "' value contains itself");
    }
    node = &doc_.nodes[node->target];
    shared = true;
  }
  if (shared) {
    auto charged = Charge(node->kind == YamlNodeKind::kScalar ? node->size : 0);
    if (!charged.ok()) return charged.error();
  }
  return Reached{node, shared};
}

bool YamlWalker::IsNull(const YamlNode& node) const {
  if (node.kind != YamlNodeKind::kScalar) return false;
  std::string_view tag = doc_.Tag(node);
  // With no tag, only plain text can be null: a quoted "null" stays a string.
  if (tag.empty()) return node.plain && IsNullText(doc_.Text(node));
  return tag == kNullTag;
}

bool YamlWalker::IsMergeKey(const YamlNode& node) const {
  // The key node is tested as written, without following an alias.
  if (node.kind != YamlNodeKind::kScalar || !node.plain || doc_.Text(node) != "<<") return false;
  std::string_view tag = doc_.Tag(node);
  return tag.empty() || tag == kMergeTag;
}

std::string YamlWalker::MessageTag(const YamlNode& node) const {
  if (!doc_.Tag(node).empty()) return ShortTag(doc_.Tag(node));
  if (node.kind == YamlNodeKind::kSequence) return "!!seq";
  if (node.kind == YamlNodeKind::kMapping) return "!!map";
  return std::string(node.plain ? ResolvePlainScalarTag(doc_.Text(node)) : "!!str");
}

// Any "<<" key sends the whole mapping to MergedFields before a single field is collected.
Result<std::vector<YamlWalker::Field>> YamlWalker::Fields(const YamlNode& mapping, bool shared) {
  std::span<const std::uint32_t> pairs = doc_.Children(mapping);
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    if (IsMergeKey(doc_.nodes[pairs[i]])) return MergedFields(mapping, shared);
  }
  std::vector<Field> fields;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    auto key = Reach(pairs[i], shared);
    if (!key.ok()) return key.error();
    const YamlNode& key_node = *key.value().node;
    if (key_node.kind == YamlNodeKind::kScalar) {
      // The field carries the mapping's `shared` flag and the unresolved value index; the caller
      // reaches the value itself.
      fields.push_back(Field{doc_.Text(key_node), &key_node, pairs[i + 1], shared});
    }
  }
  return fields;
}

// Merge chains, whose length the input chooses, are walked with a stack.
Result<std::vector<YamlWalker::Field>> YamlWalker::MergedFields(const YamlNode& mapping,
                                                               bool shared) {
  struct Source {
    bool shared;
    std::vector<Field> fields;
  };
  struct Frame {
    std::size_t source;
    std::vector<Reached> merged;
    std::size_t next = 0;
  };
  std::vector<Source> sources;  // in order of precedence
  std::vector<std::size_t> document_order;
  std::unordered_set<const YamlNode*> seen;
  std::vector<Frame> stack;

  // Ranks a source in preorder: the mapping is rank 0, then each merged mapping in the order
  // written, each followed by what it merges.
  auto enter = [&](const YamlNode& node, bool via) -> Result<Done> {
    seen.insert(&node);
    Frame frame{sources.size(), {}};
    Source source{via, {}};
    std::span<const std::uint32_t> pairs = doc_.Children(node);
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      if (IsMergeKey(doc_.nodes[pairs[i]])) {
        auto merged = MergeSources(pairs[i + 1], frame.merged);
        if (!merged.ok()) return merged.error();
        continue;
      }
      auto key = Reach(pairs[i], via);
      if (!key.ok()) return key.error();
      const YamlNode& key_node = *key.value().node;
      if (key_node.kind == YamlNodeKind::kScalar) {
        source.fields.push_back(Field{doc_.Text(key_node), &key_node, pairs[i + 1], via});
      }
    }
    sources.push_back(std::move(source));
    stack.push_back(std::move(frame));
    return Done{};
  };

  if (auto entered = enter(mapping, shared); !entered.ok()) return entered.error();
  while (!stack.empty()) {
    // `top` is retaken on every pass, because `enter` pushes onto `stack` and may move it.
    Frame& top = stack.back();
    if (top.next == top.merged.size()) {
      // Postorder: a source is recorded only after everything it merges, so merged fields come out
      // before its own.
      document_order.push_back(top.source);
      stack.pop_back();
      continue;
    }
    Reached next = top.merged[top.next++];
    // A mapping merged twice, or merging itself, is entered once.
    if (seen.contains(next.node)) continue;
    if (auto entered = enter(*next.node, next.shared); !entered.ok()) return entered.error();
  }

  // Each key belongs to its lowest rank. E.g. M {x, <<: [A, B]}, A {x, y}, B {y, z}: x goes to M,
  // y to A, z to B, and the output is y, z, x.
  std::unordered_map<std::string_view, std::size_t> owner;
  for (std::size_t rank = 0; rank < sources.size(); ++rank) {
    for (const Field& field : sources[rank].fields) owner.try_emplace(field.key, rank);
  }
  std::vector<Field> fields;
  for (std::size_t rank : document_order) {
    for (const Field& field : sources[rank].fields) {
      if (owner[field.key] == rank) fields.push_back(field);
    }
  }
  return fields;
}

// The mappings named by the value of a "<<" key: a mapping, or a sequence of
// mappings, either possibly through aliases.
Result<Done> YamlWalker::MergeSources(std::uint32_t value, std::vector<Reached>& out) {
  const Error bad_merge{"yaml: map merge requires map or sequence of maps as the value"};
  // Merge values are always charged, even without an alias.
  auto merged = Reach(value, true);
  if (!merged.ok()) return merged.error();
  if (merged.value().node->kind == YamlNodeKind::kMapping) {
    out.push_back(merged.value());
    return Done{};
  }
  if (merged.value().node->kind != YamlNodeKind::kSequence) return bad_merge;
  for (std::uint32_t element : doc_.Children(*merged.value().node)) {
    auto source = Reach(element, true);
    if (!source.ok()) return source.error();
    if (source.value().node->kind != YamlNodeKind::kMapping) return bad_merge;
    out.push_back(source.value());
  }
  return Done{};
}

}  // namespace regprune
