// One walk over an expression's tree, for every question asked of it: a
// question says what it makes of a node before its children, of each child's
// answer as it comes, and of the node once they are taken; the walk keeps its
// own stack, so its depth costs heap, not the call stack.
//
//   class HoldsLiteral : public ExpressionWalker<bool> {
//     bool PreVisit(const ExpressionNode& node, bool* stop) override {
//       *stop = node.children.empty();
//       return node.kind == ExpressionNode::kLiteral;
//     }
//     bool Take(const ExpressionNode&, bool& so_far, bool child) override {
//       so_far = child;
//       return !child;  // the first literal answers for the node
//     }
//     bool PostVisit(const ExpressionNode&, bool so_far) override { return so_far; }
//   };
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "expression_tree.h"

namespace regprune {

template <typename Answer>
class ExpressionWalker {
 public:
  virtual ~ExpressionWalker() = default;

  /// The answer for `root`. The children of a node are walked in order, each
  /// one's whole subtree before the next. Not to be called from inside a
  /// walk of the same walker, whose stack it reuses.
  Answer Walk(const ExpressionNode& root) {
    bool stop = false;
    Answer first = PreVisit(root, &stop);
    if (stop) return first;
    // Kept from walk to walk: a question may walk each of many pieces.
    std::vector<Frame>& stack = stack_;
    stack.clear();
    stack.push_back({&root, 0, std::move(first)});
    for (;;) {
      Frame& top = stack.back();
      const std::vector<ExpressionNode>& children = top.node->children;
      if (top.next_child < children.size()) {
        const ExpressionNode& child = children[top.next_child++];
        stop = false;
        Answer answer = PreVisit(child, &stop);
        if (!stop && !child.children.empty()) {
          stack.push_back({&child, 0, std::move(answer)});  // `top` moves
          continue;
        }
        if (!stop) answer = PostVisit(child, std::move(answer));
        if (!Take(*top.node, top.so_far, std::move(answer))) {
          top.next_child = children.size();
        }
        continue;
      }
      Answer done = PostVisit(*top.node, std::move(top.so_far));
      stack.pop_back();
      if (stack.empty()) return done;
      Frame& parent = stack.back();
      if (!Take(*parent.node, parent.so_far, std::move(done))) {
        parent.next_child = parent.node->children.size();
      }
    }
  }

 protected:
  /// Before the children of `node`: its answer, with `stop` set where the
  /// children need no walk (PostVisit is then not called for it either);
  /// otherwise the answer so far that its children's answers are taken into.
  virtual Answer PreVisit(const ExpressionNode& node, bool* stop) = 0;
  /// Takes `child`, the answer for the next child of `node`, into `so_far`;
  /// false where the children after it need no walk.
  virtual bool Take(const ExpressionNode& node, Answer& so_far, Answer child) = 0;
  /// The answer for `node`, from the answer its children were taken into.
  virtual Answer PostVisit(const ExpressionNode& node, Answer so_far) = 0;

 private:
  struct Frame {
    const ExpressionNode* node;
    size_t next_child;
    Answer so_far;
  };
  std::vector<Frame> stack_;
};

}  // namespace regprune
