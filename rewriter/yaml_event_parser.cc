/*
 * Wraps the libyaml pull parser so that each Next call yields one event with owned strings. Reader
 * holds the yaml_parser_t, a flag saying whether it was initialized, and the first failure seen.
 * Once a failure is recorded, every later Next returns it without touching libyaml again.
 * Libyaml's 0-based marks become 1-based line and column. Errors are turned into "yaml: " texts by
 * SyntaxError and YamlErrorAt.
 */
#include "yaml_event_parser.h"

#include <yaml.h>

#include <optional>

namespace regprune {
namespace {

// libyaml leaves the anchor and tag pointers null when a node has none; these become empty
// strings.
std::string TextOf(const yaml_char_t* text) {
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// Error text for the reader's last failure. Reader errors (bad encoding,
// forbidden characters) carry a byte offset rather than a mark, so they get no
// line.
Error SyntaxError(const yaml_parser_t& parser) {
  // Without a problem text there is nothing specific to report, so a generic message is used.
  if (parser.problem == nullptr) return Error{"yaml: unknown problem parsing YAML content"};
  std::string problem = parser.problem;
  if (parser.error == YAML_READER_ERROR || parser.error == YAML_MEMORY_ERROR) {
    return Error{"yaml: " + problem};
  }
  return YamlErrorAt(static_cast<std::uint32_t>(parser.problem_mark.line + 1), problem);
}

}  // namespace

// Keeps the number in Error.line as well as in the text, so callers need not parse the text to get
// it.
Error YamlErrorAt(std::uint32_t line, std::string_view problem) {
  return Error{.text = "yaml: line " + std::to_string(line) + ": " + std::string(problem),
               .line = line};
}

// Defined here, so the header only declares Reader and does not need yaml.h.
struct YamlEventParser::Reader {
  yaml_parser_t parser;
  // Guards yaml_parser_delete in the destructor, which must not run on a parser that failed to
  // initialize.
  bool initialized = false;
  // Set on the first failure and returned by every later call.
  std::optional<Error> failure;
};

YamlEventParser::YamlEventParser(std::string_view input) : reader_(std::make_unique<Reader>()) {
  // libyaml returns 0 when it cannot set up the parser; recording the failure makes Next return it
  // without parsing.
  if (yaml_parser_initialize(&reader_->parser) == 0) {
    reader_->failure = Error{"yaml: unknown problem parsing YAML content"};
    return;
  }
  reader_->initialized = true;
  // libyaml reads straight from these bytes, so `input` must outlive the parser.
  yaml_parser_set_input_string(&reader_->parser,
                               reinterpret_cast<const unsigned char*>(input.data()), input.size());
}

YamlEventParser::~YamlEventParser() {
  if (reader_->initialized) yaml_parser_delete(&reader_->parser);
}

Result<YamlEvent> YamlEventParser::Next() {
  if (reader_->failure) return *reader_->failure;
  yaml_event_t event;
  if (yaml_parser_parse(&reader_->parser, &event) == 0) {
    reader_->failure = SyntaxError(reader_->parser);
    return *reader_->failure;
  }
  YamlEvent out;
  // libyaml marks are 0-based; adding 1 gives the 1-based positions the events and errors use.
  out.line = static_cast<std::uint32_t>(event.start_mark.line + 1);
  out.column = static_cast<std::uint32_t>(event.start_mark.column + 1);
  switch (event.type) {
    case YAML_STREAM_START_EVENT:
      out.kind = YamlEventKind::kStreamStart;
      break;
    case YAML_STREAM_END_EVENT:
      out.kind = YamlEventKind::kStreamEnd;
      break;
    case YAML_DOCUMENT_START_EVENT:
      out.kind = YamlEventKind::kDocumentStart;
      break;
    case YAML_DOCUMENT_END_EVENT:
      out.kind = YamlEventKind::kDocumentEnd;
      break;
    case YAML_ALIAS_EVENT:
      out.kind = YamlEventKind::kAlias;
      out.anchor = TextOf(event.data.alias.anchor);
      break;
    case YAML_SCALAR_EVENT:
      out.kind = YamlEventKind::kScalar;
      out.anchor = TextOf(event.data.scalar.anchor);
      out.tag = TextOf(event.data.scalar.tag);
      // The explicit length keeps any NUL bytes that escapes put into the value, which a C-string
      // copy would cut off.
      out.value.assign(reinterpret_cast<const char*>(event.data.scalar.value),
                       event.data.scalar.length);
      // Single-quoted, double-quoted, literal and folded styles all count as not plain.
      out.plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
      break;
    case YAML_SEQUENCE_START_EVENT:
      out.kind = YamlEventKind::kSequenceStart;
      out.anchor = TextOf(event.data.sequence_start.anchor);
      out.tag = TextOf(event.data.sequence_start.tag);
      break;
    case YAML_SEQUENCE_END_EVENT:
      out.kind = YamlEventKind::kSequenceEnd;
      break;
    case YAML_MAPPING_START_EVENT:
      out.kind = YamlEventKind::kMappingStart;
      out.anchor = TextOf(event.data.mapping_start.anchor);
      out.tag = TextOf(event.data.mapping_start.tag);
      break;
    case YAML_MAPPING_END_EVENT:
      out.kind = YamlEventKind::kMappingEnd;
      break;
    case YAML_NO_EVENT:
      // The reader hands out empty events once it has stopped; treat that as
      // the end so a caller that keeps pulling never loops.
      out.kind = YamlEventKind::kStreamEnd;
      break;
  }
  // Everything needed has already been copied into `out`, so the event's memory can be freed here.
  yaml_event_delete(&event);
  return out;
}

}  // namespace regprune
