#include "rule_file.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "yaml_node_tree.h"
#include "yaml_scalar_tag.h"

namespace regprune {
namespace {

constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";
constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";

// Maps a composed document onto Expconf. Shape problems are collected and
// decoding goes on, so one message can list them all; a problem that makes the
// document meaningless (a bad merge, an alias inside its own anchor, too much
// aliasing) is fatal and stops it at once. The record types nest a fixed four
// levels, so the recursion here is bounded by the records, not the input;
// merge chains, whose length the input does choose, are walked with a stack.
class ExpconfDecoder {
 public:
  explicit ExpconfDecoder(const YamlDocument& doc) : doc_(doc) {}

  Result<Expconf> Run() {
    Expconf expconf;
    if (doc_.root && !DecodeExpconf(*doc_.root, expconf)) return *fatal_;
    if (!shape_errors_.empty()) {
      std::string text = "yaml: unmarshal errors:";
      for (const std::string& line : shape_errors_) text += "\n  " + line;
      return Error{std::move(text)};
    }
    return expconf;
  }

 private:
  // A node reached from its parent. `shared` is true when the way to it led
  // through an alias or a merge; such visits are charged to the budget.
  struct Reached {
    const YamlNode* node;
    bool shared;
  };

  // A key and value of a mapping as decoding sees them, merges applied.
  struct Field {
    std::string_view key;
    std::uint32_t value;
    bool shared;
  };

  // Every decoding function returns false only on a fatal problem, which is
  // then in fatal_.
  bool Fail(std::string text) {
    fatal_ = Error{std::move(text)};
    return false;
  }

  bool Charge(std::size_t bytes) {
    ++aliased_visits_;
    aliased_bytes_ += bytes;
    if (aliased_visits_ > kMaxAliasedNodeVisits || aliased_bytes_ > kMaxAliasedTextBytes) {
      return Fail("yaml: document contains excessive aliasing");
    }
    return true;
  }

  bool Reach(std::uint32_t index, bool shared, Reached& out) {
    const YamlNode* node = &doc_.nodes[index];
    if (node->kind == YamlNodeKind::kAlias) {
      if (node->refers_to_enclosing) {
        return Fail("yaml: line " + std::to_string(node->line) + ": anchor '" +
                    std::string(doc_.Text(*node)) + "' value contains itself");
      }
      node = &doc_.nodes[node->target];
      shared = true;
    }
    if (shared && !Charge(node->kind == YamlNodeKind::kScalar ? node->size : 0)) return false;
    out = Reached{node, shared};
    return true;
  }

  bool IsNull(const YamlNode& node) const {
    if (node.kind != YamlNodeKind::kScalar) return false;
    std::string_view tag = doc_.Tag(node);
    if (tag.empty()) return node.plain && IsNullText(doc_.Text(node));
    return tag == kNullTag;
  }

  bool IsMergeKey(const YamlNode& node) const {
    if (node.kind != YamlNodeKind::kScalar || !node.plain || doc_.Text(node) != "<<") return false;
    std::string_view tag = doc_.Tag(node);
    return tag.empty() || tag == kMergeTag;
  }

  void WrongShape(const YamlNode& node, std::string_view into) {
    std::string tag;
    std::string value;
    if (!doc_.Tag(node).empty()) {
      tag = ShortTag(doc_.Tag(node));
    } else if (node.kind == YamlNodeKind::kSequence) {
      tag = "!!seq";
    } else if (node.kind == YamlNodeKind::kMapping) {
      tag = "!!map";
    } else {
      tag = node.plain ? ResolvePlainScalarTag(doc_.Text(node)) : "!!str";
    }
    if (node.kind == YamlNodeKind::kScalar) {
      std::string_view text = doc_.Text(node);
      value = " `" +
              (text.size() > 10 ? std::string(text.substr(0, 7)) + "..." : std::string(text)) + "`";
    }
    shape_errors_.push_back("line " + std::to_string(node.line) + ": cannot unmarshal " + tag +
                            value + " into " + std::string(into));
  }

  // The text of a key, or nothing for a key that is not a scalar.
  bool KeyText(std::uint32_t index, bool shared, std::optional<std::string_view>& out) {
    Reached key{};
    if (!Reach(index, shared, key)) return false;
    out.reset();
    if (key.node->kind == YamlNodeKind::kScalar) out = doc_.Text(*key.node);
    return true;
  }

  bool Fields(const YamlNode& mapping, bool shared, std::vector<Field>& out) {
    std::span<const std::uint32_t> pairs = doc_.Children(mapping);
    bool merges = false;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      merges = merges || IsMergeKey(doc_.nodes[pairs[i]]);
    }
    if (!merges) {
      for (std::size_t i = 0; i < pairs.size(); i += 2) {
        std::optional<std::string_view> key;
        if (!KeyText(pairs[i], shared, key)) return false;
        if (key) out.push_back(Field{*key, pairs[i + 1], shared});
      }
      return true;
    }
    return MergedFields(mapping, shared, out);
  }

  // The mapping and the mappings merged into it, directly or through further
  // merges, are its sources. A key is taken from the first source that has
  // it, in the order: the mapping itself, then its merge sources in the order
  // written, each followed by whatever it merges. Fields come out merged ones
  // first, in document order, then the mapping's own.
  bool MergedFields(const YamlNode& mapping, bool shared, std::vector<Field>& out) {
    struct Source {
      bool shared;
      std::vector<std::pair<std::string_view, std::uint32_t>> pairs;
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

    auto enter = [&](const YamlNode& node, bool via) -> bool {
      seen.insert(&node);
      Frame frame{sources.size(), {}};
      Source source{via, {}};
      std::span<const std::uint32_t> pairs = doc_.Children(node);
      for (std::size_t i = 0; i < pairs.size(); i += 2) {
        if (IsMergeKey(doc_.nodes[pairs[i]])) {
          if (!MergeSources(pairs[i + 1], frame.merged)) return false;
          continue;
        }
        std::optional<std::string_view> key;
        if (!KeyText(pairs[i], via, key)) return false;
        if (key) source.pairs.emplace_back(*key, pairs[i + 1]);
      }
      sources.push_back(std::move(source));
      stack.push_back(std::move(frame));
      return true;
    };

    if (!enter(mapping, shared)) return false;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.merged.size()) {
        document_order.push_back(top.source);
        stack.pop_back();
        continue;
      }
      Reached next = top.merged[top.next++];
      if (!seen.contains(next.node) && !enter(*next.node, next.shared)) return false;
    }

    std::unordered_map<std::string_view, std::size_t> owner;
    for (std::size_t rank = 0; rank < sources.size(); ++rank) {
      for (const auto& [key, value] : sources[rank].pairs) owner.try_emplace(key, rank);
    }
    for (std::size_t rank : document_order) {
      for (const auto& [key, value] : sources[rank].pairs) {
        if (owner[key] == rank) out.push_back(Field{key, value, sources[rank].shared});
      }
    }
    return true;
  }

  // The mappings named by the value of a "<<" key: a mapping, or a sequence
  // of mappings, either possibly through aliases.
  bool MergeSources(std::uint32_t value, std::vector<Reached>& out) {
    constexpr std::string_view kBadMerge =
        "yaml: map merge requires map or sequence of maps as the value";
    Reached merged{};
    if (!Reach(value, true, merged)) return false;
    if (merged.node->kind == YamlNodeKind::kMapping) {
      out.push_back(merged);
      return true;
    }
    if (merged.node->kind != YamlNodeKind::kSequence) return Fail(std::string(kBadMerge));
    for (std::uint32_t element : doc_.Children(*merged.node)) {
      Reached source{};
      if (!Reach(element, true, source)) return false;
      if (source.node->kind != YamlNodeKind::kMapping) return Fail(std::string(kBadMerge));
      out.push_back(source);
    }
    return true;
  }

  bool DecodeString(std::uint32_t index, bool shared, std::string& out) {
    Reached found{};
    if (!Reach(index, shared, found)) return false;
    const YamlNode& node = *found.node;
    if (node.kind != YamlNodeKind::kScalar) {
      WrongShape(node, "string");
    } else if (IsNull(node)) {
      out.clear();
    } else {
      out = doc_.Text(node);
    }
    return true;
  }

  // A sequence (or null) into a vector, each element by `decode_element`.
  template <typename T, typename DecodeElement>
  bool DecodeList(std::uint32_t index, bool shared, const char* type_name, std::vector<T>& out,
                  DecodeElement decode_element) {
    Reached found{};
    if (!Reach(index, shared, found)) return false;
    const YamlNode& node = *found.node;
    if (IsNull(node)) {
      out.clear();
    } else if (node.kind != YamlNodeKind::kSequence) {
      WrongShape(node, type_name);
    } else {
      std::vector<T> list(node.size);
      std::span<const std::uint32_t> elements = doc_.Children(node);
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!(this->*decode_element)(elements[i], found.shared, list[i])) return false;
      }
      out = std::move(list);
    }
    return true;
  }

  bool DecodeStringList(std::uint32_t index, bool shared, std::vector<std::string>& out) {
    return DecodeList(index, shared, "[]string", out, &ExpconfDecoder::DecodeString);
  }

  bool DecodeMatch(std::uint32_t index, bool shared, Match& out) {
    Reached found{};
    if (!Reach(index, shared, found)) return false;
    const YamlNode& node = *found.node;
    out = Match{};
    if (IsNull(node)) return true;
    if (node.kind != YamlNodeKind::kMapping) {
      WrongShape(node, "Match");
      return true;
    }
    std::vector<Field> fields;
    if (!Fields(node, found.shared, fields)) return false;
    for (const Field& field : fields) {
      if (field.key == "expstr") {
        if (!DecodeString(field.value, field.shared, out.Expstr)) return false;
      } else if (field.key == "group_remove") {
        if (!DecodeStringList(field.value, field.shared, out.GroupRemove)) return false;
      }
    }
    return true;
  }

  bool DecodeMatchList(std::uint32_t index, bool shared, std::vector<Match>& out) {
    return DecodeList(index, shared, "[]Match", out, &ExpconfDecoder::DecodeMatch);
  }

  bool DecodeExpconf(std::uint32_t index, Expconf& out) {
    Reached found{};
    if (!Reach(index, false, found)) return false;
    const YamlNode& node = *found.node;
    if (IsNull(node)) return true;
    if (node.kind != YamlNodeKind::kMapping) {
      WrongShape(node, "Expconf");
      return true;
    }
    std::vector<Field> fields;
    if (!Fields(node, found.shared, fields)) return false;
    for (const Field& field : fields) {
      if (field.key == "match" && !DecodeMatchList(field.value, field.shared, out.Match)) {
        return false;
      }
    }
    return true;
  }

  const YamlDocument& doc_;
  std::vector<std::string> shape_errors_;
  std::optional<Error> fatal_;
  std::size_t aliased_visits_ = 0;
  std::size_t aliased_bytes_ = 0;
};

// Decodes the UTF-8 character at the start of the non-empty `s`: returns its
// length, or 0 when the bytes there begin no valid shortest-form sequence.
std::size_t DecodeCharacter(std::string_view s, char32_t& code) {
  auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || s.size() < length) return 0;
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(s[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  bool shortest = length == 2 || (length == 3 && code >= 0x800) || (length == 4 && code >= 0x10000);
  bool scalar_value = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  return shortest && scalar_value ? length : 0;
}

// Characters the reader accepts raw inside a double-quoted scalar without
// reading them as a line break (it folds U+0085, U+2028 and U+2029 like a
// newline). U+FEFF is allowed but could be taken for a byte-order mark.
bool StandsRaw(char32_t code) {
  if (code < 0x80) return code >= 0x20 && code < 0x7F && code != '"' && code != '\\';
  if (code == 0x2028 || code == 0x2029 || code == 0xFEFF) return false;
  return (code >= 0xA0 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

// Appends `text` as a double-quoted scalar, escaping what cannot stand raw by
// its code point. A byte that begins no valid character is written as the
// code point of its value, which is the best YAML can say.
void AppendQuoted(std::string_view text, std::string& out) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t code = 0;
    std::size_t length = DecodeCharacter(text.substr(i), code);
    if (length == 0) {
      length = 1;
      code = static_cast<unsigned char>(text[i]);
    } else if (StandsRaw(code)) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    i += length;
    char escape[16];
    if (code == '"') {
      out += "\\\"";
    } else if (code == '\\') {
      out += "\\\\";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code < 0x100) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
      out += escape;
    } else if (code < 0x10000) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
      out += escape;
    } else {
      std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(code));
      out += escape;
    }
  }
  out += '"';
}

}  // namespace

Result<Expconf> DecodeExpconf(std::string_view yaml) {
  Result<YamlDocument> doc = ComposeFirstDocument(yaml);
  if (!doc.ok()) return doc.error();
  return ExpconfDecoder(doc.value()).Run();
}

std::string EncodeExpconf(const Expconf& expconf) {
  if (expconf.Match.empty()) return "match: []\n";
  std::string out = "match:\n";
  for (const Match& match : expconf.Match) {
    out += "  - expstr: ";
    AppendQuoted(match.Expstr, out);
    out += "\n    group_remove:";
    if (match.GroupRemove.empty()) out += " []";
    for (const std::string& expression : match.GroupRemove) {
      out += "\n      - ";
      AppendQuoted(expression, out);
    }
    out += '\n';
  }
  return out;
}

}  // namespace regprune
