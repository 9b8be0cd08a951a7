/*
 * Turns the first YAML document of a rule file into an Expconf. DecodeExpconf composes the bytes,
 * or takes a composed document, and runs ExpconfDecoder, which walks from the root mapping to the
 * "match" list, then to each Match record, then to its expstr string and group_remove list. Every
 * node is reached through the YamlWalker, whose failure is fatal and stops decoding. A value of
 * the wrong shape is only noted and decoding goes on, so Run can report every such problem in one
 * error. Positions of each rule are gathered in positions_ and moved into the details as each rule
 * ends.
 */
#include "rule_file.h"

#include <optional>
#include <span>
#include <utility>

#include "yaml_node_tree.h"
#include "yaml_walker.h"

namespace regprune {
namespace {

using Field = YamlWalker::Field;

// The only key read in the top mapping; any other key there is recorded as ignored, with this list
// as the keys that would have been read.
constexpr std::string_view kExpconfKeys[] = {"match"};

// Maps a composed document onto Expconf. Shape problems are collected and
// decoding goes on, so one message can list them all; a problem that makes the
// document meaningless (a bad merge, an alias inside its own anchor, too much
// aliasing) is fatal and stops it at once. The record types nest a fixed four
// levels, so the recursion here is bounded by the records, not the input.
class ExpconfDecoder {
 public:
  ExpconfDecoder(const YamlDocument& doc, RuleFileDetails* details)
      : doc_(doc), walker_(doc), details_(details) {}

  Result<Expconf> Run() {
    Expconf expconf;
    // An absent root is not an error: it decodes to an empty Expconf.
    if (doc_.root && !DecodeRecord(*doc_.root, false, "Expconf", kExpconfKeys, expconf,
                                   &ExpconfDecoder::DecodeExpconfField)) {
      // DecodeRecord returns false only after Fail has set fatal_, so it holds a value here.
      return *fatal_;
    }
    // Shape errors are checked only after a full walk, so one message lists them all; the list is
    // moved into details_ after the message is built from it.
    if (!shape_errors_.empty()) {
      Error error{ShapeErrorsMessage(shape_errors_)};
      if (details_) details_->shape_errors = std::move(shape_errors_);
      return error;
    }
    return expconf;
  }

 private:
  // Every decoding function returns false only on a fatal problem, which is
  // then in fatal_.
  bool Fail(const Error& error) {
    fatal_ = error;
    return false;
  }

  std::optional<YamlWalker::Reached> Reach(std::uint32_t index, bool shared) {
    // The walker's failure becomes the fatal error, and nullopt tells every caller to return false
    // at once.
    auto reached = walker_.Reach(index, shared);
    if (!reached.ok()) {
      Fail(reached.error());
      return std::nullopt;
    }
    return reached.value();
  }

  void WrongShape(const YamlNode& node, std::string_view into) {
    std::string value;
    if (node.kind == YamlNodeKind::kScalar) {
      std::string_view text = doc_.Text(node);
      // A scalar is quoted after its tag, and long ones are shortened: an 11-byte "abcdefghijk"
      // shows as " `abcdefg...`", while 10 bytes or fewer are shown whole.
      value = " `" +
              (text.size() > 10 ? std::string(text.substr(0, 7)) + "..." : std::string(text)) + "`";
    }
    shape_errors_.push_back(
        {node.line, "cannot unmarshal " + walker_.MessageTag(node) + value + " into " +
                        std::string(into)});
  }

  bool DecodeString(std::uint32_t index, bool shared, std::string& out, SourcePosition& at) {
    auto found = Reach(index, shared);
    if (!found) return false;
    const YamlNode& node = *found->node;
    at = PositionOf(node);
    if (node.kind != YamlNodeKind::kScalar) {
      WrongShape(node, "string");
    } else if (walker_.IsNull(node)) {
      out.clear();
    } else {
      out = doc_.Text(node);
    }
    return true;
  }

  // A sequence (or null) into a vector, each element by `decode_element`,
  // which is told the element's index.
  template <typename T, typename DecodeElement>
  bool DecodeList(std::uint32_t index, bool shared, const char* type_name, std::vector<T>& out,
                  DecodeElement decode_element) {
    auto found = Reach(index, shared);
    if (!found) return false;
    const YamlNode& node = *found->node;
    if (walker_.IsNull(node)) {
      out.clear();
    } else if (node.kind != YamlNodeKind::kSequence) {
      WrongShape(node, type_name);
    } else {
      // The list is built apart and moved into `out` only once every element returned true; an
      // element of the wrong shape stays default-constructed.
      std::vector<T> list(node.size);
      std::span<const std::uint32_t> elements = doc_.Children(node);
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!decode_element(elements[i], found->shared, i, list[i])) return false;
      }
      out = std::move(list);
    }
    return true;
  }

  // A mapping (or null) into a record, each field by `decode_field`, which
  // returns whether it knew the key.
  template <typename T>
  bool DecodeRecord(std::uint32_t index, bool shared, const char* type_name,
                    std::span<const std::string_view> keys, T& out,
                    bool (ExpconfDecoder::*decode_field)(const Field&, T&, bool&)) {
    auto found = Reach(index, shared);
    if (!found) return false;
    const YamlNode& node = *found->node;
    // `out` is reset first, so a null or a value of the wrong shape leaves a default record rather
    // than a partial one.
    out = T{};
    if (walker_.IsNull(node)) return true;
    if (node.kind != YamlNodeKind::kMapping) {
      WrongShape(node, type_name);
      return true;
    }
    auto fields = walker_.Fields(node, found->shared);
    if (!fields.ok()) return Fail(fields.error());
    for (const Field& field : fields.value()) {
      bool known = false;
      if (!(this->*decode_field)(field, out, known)) return false;
      // Ignored keys are recorded only when details are wanted.
      if (!known && details_) {
        details_->ignored_keys.push_back(IgnoredKey{
            std::string(field.key), PositionOf(*field.key_node), {keys.begin(), keys.end()}});
      }
    }
    return true;
  }

  bool DecodeMatchField(const Field& field, Match& out, bool& known) {
    MatchPositions& at = positions_;
    known = true;
    if (field.key == "expstr") {
      return DecodeString(field.value, field.shared, out.Expstr, at.expstr);
    }
    if (field.key == "group_remove") {
      // Cleared, then grown as each element is decoded, so index i of the positions matches index
      // i of GroupRemove.
      at.group_remove.clear();
      return DecodeList(field.value, field.shared, "[]string", out.GroupRemove,
                        [&](std::uint32_t element, bool shared, std::size_t i, std::string& text) {
                          at.group_remove.resize(i + 1);
                          return DecodeString(element, shared, text, at.group_remove[i]);
                        });
    }
    known = false;
    return true;
  }

  bool DecodeExpconfField(const Field& field, Expconf& out, bool& known) {
    known = field.key == "match";
    if (!known) return true;
    // Cleared so that, if "match" appears more than once, only the positions of the last list are
    // kept, as only its rules are.
    if (details_) details_->rules.clear();
    return DecodeList(field.value, field.shared, "[]Match", out.Match,
                      [&](std::uint32_t element, bool shared, std::size_t i, Match& rule) {
                        // Reset for each rule because DecodeMatchField writes into this shared
                        // member; moved into details at index i even when the rule failed.
                        positions_ = MatchPositions{};
                        positions_.rule = PositionOf(doc_.nodes[element]);
                        bool decoded = DecodeRecord(element, shared, "Match", kMatchKeys, rule,
                                                    &ExpconfDecoder::DecodeMatchField);
                        if (details_) {
                          details_->rules.resize(i + 1);
                          details_->rules[i] = std::move(positions_);
                        }
                        return decoded;
                      });
  }

  const YamlDocument& doc_;
  YamlWalker walker_;
  RuleFileDetails* details_;
  MatchPositions positions_;  // of the rule being decoded
  std::vector<ShapeError> shape_errors_;
  std::optional<Error> fatal_;
};

}  // namespace

SourcePosition PositionOf(const YamlNode& node) { return {node.line, node.column}; }

std::string ShapeErrorText(const ShapeError& error) {
  return "line " + std::to_string(error.line) + ": " + error.problem;
}

std::string ShapeErrorsMessage(std::span<const ShapeError> errors) {
  std::string text = "yaml: unmarshal errors:";
  for (const ShapeError& error : errors) text += "\n  " + ShapeErrorText(error);
  return text;
}

Result<Expconf> DecodeExpconf(std::string_view yaml, RuleFileDetails* details) {
  Result<YamlDocument> doc = ComposeFirstDocument(yaml);
  if (!doc.ok()) return doc.error();
  return DecodeExpconf(doc.value(), details);
}

Result<Expconf> DecodeExpconf(const YamlDocument& document, RuleFileDetails* details) {
  RuleFileDetails collected;
  // The decoder fills a local record, so the caller's details change only when decoding ends; on
  // failure only the shape errors are kept and the rules and ignored keys are left empty.
  Result<Expconf> decoded = ExpconfDecoder(document, details ? &collected : nullptr).Run();
  if (details && decoded.ok()) *details = std::move(collected);
  if (details && !decoded.ok()) {
    *details = RuleFileDetails{{}, {}, std::move(collected.shape_errors)};
  }
  return decoded;
}

}  // namespace regprune
