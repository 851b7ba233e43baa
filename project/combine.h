#pragma once
// Combining several cards of one folder, or a whole folder of cards, into one new card. This
// header holds the ingredient record; the operations are methods of Project (project/project.h).
// Joining the bodies is the caller's job: it turns the ingredients into the combined body.

#include <optional>
#include <string>

namespace tessomar_project::split {

// One source of a combination.
struct 组合原料 {
  std::string id;     // the source node; for a folder's own body, the folder
  std::string title;  // the card's display title; empty for a folder's own body
  std::string body;   // as read from disk just now
  std::optional<std::string> parent;  // the containing folder's id; none at the top level
  std::optional<std::string> format;  // md, txt or typ; md for a folder's own body
  bool operator==(const 组合原料&) const = default;
};

}  // namespace tessomar_project::split
