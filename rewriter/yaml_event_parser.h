// Pulls the events of a YAML stream one at a time.
//
//   YamlEventParser parser(bytes);          // `bytes` must outlive the parser
//   for (;;) {
//     Result<YamlEvent> event = parser.Next();
//     if (!event.ok()) return event.error();  // "yaml: line N: did not find expected key"
//     if (event.value().kind == YamlEventKind::kStreamEnd) break;
//     ...
//   }
//
// The reader is pulled lazily: nothing past the last event asked for is looked
// at, so a fault further down the stream goes unseen until it is reached. The
// events own their texts; nothing of the underlying reader escapes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"

namespace regprune {

/// A syntax error at a line of the rule file: "yaml: line N: <problem>",
/// with the line kept beside the text.
Error YamlErrorAt(std::uint32_t line, std::string_view problem);

/// What a YamlEvent announces.
enum class YamlEventKind : std::uint8_t {
  kStreamStart,
  kStreamEnd,
  kDocumentStart,
  kDocumentEnd,
  kAlias,
  kScalar,
  kSequenceStart,
  kSequenceEnd,
  kMappingStart,
  kMappingEnd,
};

/// One event of the stream with the texts that belong to it.
struct YamlEvent {
  YamlEventKind kind = YamlEventKind::kStreamEnd;
  /// Anchor defined on a node, or the anchor an alias names; empty if none.
  std::string anchor;
  /// Explicit tag as resolved by the reader ("tag:yaml.org,2002:int", "!foo",
  /// "!"); empty when the node carries none.
  std::string tag;
  /// Scalar text after quoting and escapes are processed.
  std::string value;
  /// True for a plain (unquoted, non-block) scalar, whose type is implied by its text.
  bool plain = false;
  /// 1-based line and column (in characters) where the event starts.
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

/// A pull parser over a YAML byte string (UTF-8, or UTF-16 with a byte-order mark).
class YamlEventParser {
 public:
  /// Parses `input`, which is not copied and must stay alive while the parser is used.
  explicit YamlEventParser(std::string_view input);
  ~YamlEventParser();
  YamlEventParser(const YamlEventParser&) = delete;
  YamlEventParser& operator=(const YamlEventParser&) = delete;

  /// The next event, or the syntax error that stopped the stream. Once an
  /// error has been returned, every further call returns it again.
  Result<YamlEvent> Next();

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
};

}  // namespace regprune
