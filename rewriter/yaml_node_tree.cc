/*
 * Builds a YamlDocument arena from the events of a YamlEventParser. Run dispatches each event. Add
 * appends a node and registers its tag and anchor. Attach either makes a finished node the root or
 * pushes it onto `pending_`. When a collection closes, its slice of `pending_` moves into
 * `doc_.children`. `complete_` runs parallel to `nodes` and marks collections still open, so
 * aliases into them can be flagged. Depth is checked against kMaxYamlDepth on each collection
 * start.
 */
#include "yaml_node_tree.h"

#include <unordered_map>

#include "yaml_event_parser.h"

namespace regprune {
namespace {

// Builds the arena from events. Collections that are still open keep their
// children on one shared stack; since collections close in the reverse order
// they open, each one's children are the top of that stack when it closes.
class Composer {
 public:
  // Returns at the first stream or document end, so later documents are never pulled; an empty
  // stream returns a document whose root is unset.
  Result<YamlDocument> Run(std::string_view yaml) {
    YamlEventParser parser(yaml);
    for (;;) {
      Result<YamlEvent> next = parser.Next();
      if (!next.ok()) return next.error();
      YamlEvent& event = next.value();
      switch (event.kind) {
        case YamlEventKind::kStreamStart:
        case YamlEventKind::kDocumentStart:
          break;
        case YamlEventKind::kStreamEnd:
        case YamlEventKind::kDocumentEnd:
          // Moves the arena out, which leaves this Composer spent; ComposeFirstDocument uses a new
          // one for each call.
          return std::move(doc_);
        case YamlEventKind::kScalar: {
          std::uint32_t node = Add(YamlNodeKind::kScalar, event);
          YamlNode& scalar = doc_.nodes[node];
          scalar.plain = event.plain;
          // Scalar text is appended to the shared `text` buffer and the node keeps only its offset
          // and length.
          scalar.begin = doc_.text.size();
          scalar.size = event.value.size();
          doc_.text += event.value;
          Attach(node);
          break;
        }
        case YamlEventKind::kAlias: {
          auto anchored = anchors_.find(event.anchor);
          if (anchored == anchors_.end()) {
            return YamlErrorAt(event.line, "found undefined alias");
          }
          std::uint32_t target = anchored->second;
          // Without this, Add would register the alias itself under the anchor name.
          event.anchor.clear();  // an alias defines no anchor of its own
          std::uint32_t node = Add(YamlNodeKind::kAlias, event);
          YamlNode& alias = doc_.nodes[node];
          alias.target = target;
          // An anchored collection that has not closed yet means the alias is inside it, as in "&a
          // [x, *a]".
          alias.refers_to_enclosing = !complete_[target];
          alias.begin = doc_.text.size();
          // The alias's text is the anchor name, taken from the map key.
          alias.size = anchored->first.size();
          doc_.text += anchored->first;
          Attach(node);
          break;
        }
        case YamlEventKind::kSequenceStart:
        case YamlEventKind::kMappingStart: {
          // `open_` counts unclosed collections: with 10000 open, the next start is refused.
          if (open_.size() >= kMaxYamlDepth) {
            return YamlErrorAt(event.line,
                               "exceeded max depth of " + std::to_string(kMaxYamlDepth));
          }
          bool sequence = event.kind == YamlEventKind::kSequenceStart;
          std::uint32_t node =
              Add(sequence ? YamlNodeKind::kSequence : YamlNodeKind::kMapping, event);
          // Stays false until the matching end event, so aliases read in between are marked as
          // enclosing.
          complete_[node] = false;
          // Records where this collection's children will begin on the shared stack.
          open_.push_back(Open{node, pending_.size()});
          break;
        }
        case YamlEventKind::kSequenceEnd:
        case YamlEventKind::kMappingEnd: {
          Open closing = open_.back();
          open_.pop_back();
          YamlNode& collection = doc_.nodes[closing.node];
          // Example: a mapping opened when `pending_` held 3 entries closes with 7; it gets size
          // 4, copies `pending_[3..7)` to the end of `children`, and `pending_` shrinks back to 3.
          collection.begin = doc_.children.size();
          collection.size = pending_.size() - closing.first_pending;
          doc_.children.insert(doc_.children.end(), pending_.begin() + closing.first_pending,
                               pending_.end());
          pending_.resize(closing.first_pending);
          complete_[closing.node] = true;
          // Attached only after its own children have moved, so the finished collection joins its
          // parent's pending children or becomes the root.
          Attach(closing.node);
          break;
        }
      }
    }
  }

 private:
  struct Open {
    std::uint32_t node;
    std::size_t first_pending;
  };

  // Returns the node's position in `nodes`. Tag texts are stored once: the first new tag gets
  // index 1, because slot 0 holds the empty tag.
  std::uint32_t Add(YamlNodeKind kind, const YamlEvent& event) {
    auto index = static_cast<std::uint32_t>(doc_.nodes.size());
    YamlNode node;
    node.kind = kind;
    node.line = event.line;
    node.column = event.column;
    if (!event.tag.empty()) {
      auto [known, inserted] =
          tag_index_.try_emplace(event.tag, static_cast<std::uint32_t>(doc_.tags.size()));
      if (inserted) doc_.tags.push_back(event.tag);
      node.tag = known->second;
    }
    doc_.nodes.push_back(node);
    // Scalars and aliases are complete at once; collection starts set their own entry to false
    // afterwards.
    complete_.push_back(true);
    // A redefined anchor names the newer node from here on.
    if (!event.anchor.empty()) anchors_[event.anchor] = index;
    return index;
  }

  // A node finished with no collection open is the document's top node.
  void Attach(std::uint32_t node) {
    if (open_.empty()) {
      doc_.root = node;
    } else {
      pending_.push_back(node);
    }
  }

  YamlDocument doc_;
  // Stack of open collections, innermost last.
  std::vector<Open> open_;
  // Children of all open collections, each collection's run above its parent's run.
  std::vector<std::uint32_t> pending_;
  // Indexed like `doc_.nodes`; false only for a collection between its start and end events.
  std::vector<bool> complete_;
  // Anchor name to the most recent node that defined it.
  std::unordered_map<std::string, std::uint32_t> anchors_;
  // Tag text to its index in `doc_.tags`, so each distinct tag is stored once.
  std::unordered_map<std::string, std::uint32_t> tag_index_;
};

}  // namespace

// A fresh Composer per call, so no anchors or tags carry over between calls.
Result<YamlDocument> ComposeFirstDocument(std::string_view yaml) { return Composer().Run(yaml); }

}  // namespace regprune
