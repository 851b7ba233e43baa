#include "project/records.h"

namespace tessomar_project {

std::string_view node_kind_word(NodeKind kind) {
  switch (kind) {
    case NodeKind::file: return "file";
    case NodeKind::folder: return "folder";
  }
  return "file";
}

std::optional<NodeKind> node_kind_from_word(std::string_view word) {
  for (NodeKind kind : {NodeKind::file, NodeKind::folder})
    if (node_kind_word(kind) == word) return kind;
  return std::nullopt;
}

RecordedKind RecordedKind::from_word(std::string_view word) {
  RecordedKind out;
  out.known_ = node_kind_from_word(word);
  if (!out.known_) out.unknown_word_ = word;
  return out;
}

std::string_view RecordedKind::word() const { return known_ ? node_kind_word(*known_) : unknown_word_; }

}  // namespace tessomar_project
