/*
 * Checks that ComposeFirstDocument keeps what each node needs from the YAML text. Nodes keep their
 * kind, text, tag, plain style and line; an alias points to the anchored node and no copy is made;
 * an alias inside its own anchor is flagged. Composing stops after the first document; errors
 * carry a line where the reader has one; nesting is capped; UTF-16 input is read; binary input
 * fails. Root and Child reach nodes only through the indices the document stores, in the same way
 * callers do.
 */
#include "yaml_node_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace regprune {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Assumes the stream held a document, so `root` is set; the empty-stream test checks `root`
// directly instead.
const YamlNode& Root(const YamlDocument& doc) { return doc.nodes[*doc.root]; }

// For a mapping, even `i` picks a key and odd `i` picks its value, so Child(d, root, 1) is the
// value of the first key.
const YamlNode& Child(const YamlDocument& doc, const YamlNode& node, std::size_t i) {
  return doc.nodes[doc.Children(node)[i]];
}

TEST(YamlNodeTree, KeepsKindTextStyleTagAndLine) {
  Result<YamlDocument> doc = ComposeFirstDocument(
      "# comment\n"
      "a: 'quoted'\n"
      "b: !!int 7\n"
      "c:\n"
      "  - !foo plain\n"
      "  - |\n"
      "    block\n");
  ASSERT_TRUE(doc.ok()) << doc.error().text;
  const YamlDocument& d = doc.value();
  const YamlNode& root = Root(d);
  ASSERT_EQ(root.kind, YamlNodeKind::kMapping);
  // Three keys and their three values, in turn.
  ASSERT_EQ(d.Children(root).size(), 6u);
  EXPECT_EQ(root.line, 2u);

  const YamlNode& quoted = Child(d, root, 1);
  EXPECT_EQ(d.Text(quoted), "quoted");
  EXPECT_FALSE(quoted.plain);
  EXPECT_EQ(quoted.line, 2u);

  // Index 3 is the value of "b"; the reader reports "!!int" in its full core form.
  const YamlNode& tagged = Child(d, root, 3);
  EXPECT_EQ(d.Tag(tagged), "tag:yaml.org,2002:int");
  EXPECT_TRUE(tagged.plain);

  const YamlNode& list = Child(d, root, 5);
  ASSERT_EQ(list.kind, YamlNodeKind::kSequence);
  EXPECT_EQ(list.line, 5u);
  EXPECT_EQ(d.Tag(Child(d, list, 0)), "!foo");
  // A literal block keeps its final newline and is not plain, so its type is not implied by its
  // text.
  EXPECT_EQ(d.Text(Child(d, list, 1)), "block\n");
  EXPECT_FALSE(Child(d, list, 1).plain);
  EXPECT_EQ(Child(d, list, 1).line, 6u);
}

TEST(YamlNodeTree, AliasNamesTheAnchoredNodeWithoutCopying) {
  // Children of the root are a, [1, 2], b, *x, c, 3, d, *x, so index 1 is the list and indices 3
  // and 7 are the aliases.
  Result<YamlDocument> doc = ComposeFirstDocument("a: &x [1, 2]\nb: *x\nc: &x 3\nd: *x\n");
  ASSERT_TRUE(doc.ok()) << doc.error().text;
  const YamlDocument& d = doc.value();
  const YamlNode& root = Root(d);
  std::uint32_t list = d.Children(root)[1];
  const YamlNode& first_alias = Child(d, root, 3);
  ASSERT_EQ(first_alias.kind, YamlNodeKind::kAlias);
  EXPECT_EQ(first_alias.target, list);
  EXPECT_EQ(d.Text(first_alias), "x");
  EXPECT_FALSE(first_alias.refers_to_enclosing);
  // A redefined anchor names the newer node from there on.
  EXPECT_EQ(Child(d, root, 7).target, d.Children(root)[5]);
  // root, 4 keys, the list and its 2 items, the 3, 2 aliases: nothing copied
  EXPECT_EQ(d.nodes.size(), 11u);
}

TEST(YamlNodeTree, AliasInsideItsOwnAnchorIsMarked) {
  // The alias is read while the anchored sequence is still open, so it refers to its own enclosing
  // node.
  Result<YamlDocument> doc = ComposeFirstDocument("&a [x, *a]");
  ASSERT_TRUE(doc.ok()) << doc.error().text;
  const YamlNode& alias = Child(doc.value(), Root(doc.value()), 1);
  EXPECT_TRUE(alias.refers_to_enclosing);
  EXPECT_EQ(alias.target, *doc.value().root);
}

TEST(YamlNodeTree, EmptyStreamsHaveNoRoot) {
  // None of these streams has a document event, so the stream ends before any node is attached as
  // root.
  for (const char* yaml : {"", "# only a comment\n", "\n\n"}) {
    Result<YamlDocument> doc = ComposeFirstDocument(yaml);
    ASSERT_TRUE(doc.ok()) << doc.error().text;
    EXPECT_FALSE(doc.value().root.has_value()) << yaml;
  }
}

TEST(YamlNodeTree, StopsAtTheEndOfTheFirstDocument) {
  // The composer returns at the end of the first document, so the unclosed flow in the second
  // document is never reached and raises no error.
  Result<YamlDocument> doc = ComposeFirstDocument("first\n---\n[unclosed: {\n");
  ASSERT_TRUE(doc.ok()) << doc.error().text;
  EXPECT_EQ(doc.value().Text(Root(doc.value())), "first");
}

struct ErrorCase {
  const char* yaml;
  const char* error;
};

TEST(YamlNodeTree, ErrorsCarryTheProblemAndItsLine) {
  const ErrorCase cases[] = {
      {"a: 1\nb: *nowhere\n", "yaml: line 2: found undefined alias"},
      {"a: b\n  c: d\n", "yaml: line 2: mapping values are not allowed in this context"},
      {"a:\n  - [1, 2\n", "yaml: line 3: did not find expected ',' or ']'"},
      {"a: 1\n\tb: 2\n", "yaml: line 2: found a tab character that violates indentation"},
      // Reader faults have a byte offset but no line.
      {"a: \xff\n", "yaml: invalid leading UTF-8 octet"},
  };
  for (const ErrorCase& c : cases) {
    Result<YamlDocument> doc = ComposeFirstDocument(c.yaml);
    ASSERT_FALSE(doc.ok()) << c.yaml;
    EXPECT_EQ(doc.error().text, c.error);
  }
  // A NUL byte is a control character.
  Result<YamlDocument> nul = ComposeFirstDocument(std::string_view("a: b\0c\n", 7));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().text, "yaml: control characters are not allowed");
}

TEST(YamlNodeTree, NestingBeyondTheLimitIsRefusedNotOverflowed) {
  constexpr std::size_t kLevels = 100000;
  std::string flow = std::string(kLevels, '[') + std::string(kLevels, ']');
  std::string mappings;
  for (std::size_t i = 0; i < kLevels; ++i) mappings += "{a: ";
  std::string block;
  for (std::size_t i = 0; i < kLevels; ++i) block += "- ";
  block += "x\n";
  for (const std::string& yaml : {flow, mappings, block}) {
    Result<YamlDocument> doc = ComposeFirstDocument(yaml);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error().text, "yaml: line 1: exceeded max depth of 10000");
  }
  // With exactly kMaxYamlDepth levels, the last start arrives while 9999 collections are open, so
  // the depth check passes.
  std::string at_limit = std::string(kMaxYamlDepth, '[') + std::string(kMaxYamlDepth, ']');
  EXPECT_TRUE(ComposeFirstDocument(at_limit).ok());
}

TEST(YamlNodeTree, Utf16WithByteOrderMarkIsRead) {
  // Each ASCII byte is followed by a zero byte, which is UTF-16 little-endian as the mark
  // announces.
  std::string yaml = "\xFF\xFE";  // little-endian byte-order mark
  for (char c : std::string("k: v\n")) {
    yaml += c;
    yaml += '\0';
  }
  Result<YamlDocument> doc = ComposeFirstDocument(yaml);
  ASSERT_TRUE(doc.ok()) << doc.error().text;
  EXPECT_EQ(doc.value().Text(Child(doc.value(), Root(doc.value()), 1)), "v");
}

TEST(YamlNodeTree, BinaryInputGivesAnError) {
  std::string binary;
  // Only the "yaml: " prefix is checked, because which fault the reader meets first depends on
  // these bytes.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  Result<YamlDocument> doc = ComposeFirstDocument(binary);
  ASSERT_FALSE(doc.ok());
  EXPECT_THAT(doc.error().text, StartsWith("yaml: "));
}

}  // namespace
}  // namespace regprune
