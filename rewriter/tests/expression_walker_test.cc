#include "expression_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "expression_tree.h"

namespace regprune {
namespace {

using Node = ExpressionNode;

// Writes the walk down: "<" before a node's children, its text or kind
// letter, ">" after them; a literal "stop" ends its parent's children.
class Trace final : public ExpressionWalker<std::string> {
  std::string PreVisit(const Node& node, bool* stop) override {
    *stop = node.children.empty();
    if (*stop) return node.text;
    return std::string("<") + "ELKCAR"[node.kind];
  }
  bool Take(const Node&, std::string& so_far, std::string child) override {
    so_far += child;
    return child != "stop";
  }
  std::string PostVisit(const Node&, std::string so_far) override { return so_far + ">"; }
};

// The levels of a tree.
class Height final : public ExpressionWalker<int> {
  int PreVisit(const Node& node, bool* stop) override {
    *stop = node.children.empty();
    return *stop ? 1 : 0;
  }
  bool Take(const Node&, int& so_far, int child) override {
    so_far = std::max(so_far, child);
    return true;
  }
  int PostVisit(const Node&, int so_far) override { return so_far + 1; }
};

Node Leaf(std::string text) { return Node{.kind = Node::kLiteral, .text = std::move(text)}; }

Node Parent(Node::Kind kind, std::vector<Node> children) {
  return Node{.kind = kind, .children = std::move(children)};
}

TEST(ExpressionWalker, VisitsChildrenInOrderAndStopsWhereTakeSaysEnough) {
  const Node tree = Parent(
      Node::kConcat,
      {Leaf("a"), Parent(Node::kAlternate, {Leaf("b"), Leaf("stop"), Leaf("never")}),
       Parent(Node::kRepeat, {Parent(Node::kConcat, {Leaf("c")})}), Leaf("d")});
  EXPECT_EQ(Trace().Walk(tree), "<Ca<Abstop><R<Cc>>d>");
  EXPECT_EQ(Trace().Walk(Leaf("x")), "x");
}

// Depth that would overflow a walk recursing once per level. The chain is
// taken apart level by level, since its destructor does recurse.
TEST(ExpressionWalker, WalksATreeFarDeeperThanTheCallStackAllows) {
  constexpr int kLevels = 300'000;
  Node root = Leaf("x");
  for (int i = 0; i < kLevels; ++i) {
    std::vector<Node> children;
    children.push_back(std::move(root));
    root = Parent(Node::kRepeat, std::move(children));
  }
  EXPECT_EQ(Height().Walk(root), kLevels + 1);
  while (!root.children.empty()) {
    Node child = std::move(root.children[0]);
    root = std::move(child);
  }
}

}  // namespace
}  // namespace regprune
