#pragma once
// Combining several cards of one folder, or a whole folder of cards, into one new card. This
// header holds the ingredient record; the operations are methods of Project (project/project.h).
// Joining the bodies is the caller's job: it turns the ingredients into the combined body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "project/records.h"

namespace tessomar_project::split {

// One source of a combination.
struct CombineSource {
  std::string id;     // the source node; for a folder's own body, the folder
  std::string title;  // the card's display title; empty for a folder's own body
  std::string body;   // as read from disk just now
  std::optional<std::string> parent;  // the containing folder's id; none at the top level
  std::optional<std::string> format;  // md, txt or typ; md for a folder's own body
  bool operator==(const CombineSource&) const = default;
};

// The node's index in its folder's order (`parent_key` "_root" at the top level); 0 when the
// folder has no order or does not list the node.
std::size_t place_in_folder(const TreeFile& tree, const std::string& parent_key, const std::string& id);

// Whether a combination can be undone.
enum class UndoAnswer : std::uint8_t {
  now,        // every source is in the trash, the card unchanged
  ask_first,  // every source is in the trash, the card edited since
  gone,       // not combined, a source left the trash, or no card
};

struct UndoCheck {
  std::size_t entries = 0;  // recorded trash entries
  UndoAnswer answer = UndoAnswer::gone;
  bool operator==(const UndoCheck&) const = default;
};

// A combined card whose sources are all still in the trash.
struct Undoable {
  std::size_t entries = 0;
  bool changed = false;  // its body differs from the body right after combining
  bool operator==(const Undoable&) const = default;
};

}  // namespace tessomar_project::split
