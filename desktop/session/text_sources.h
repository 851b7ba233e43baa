#pragma once
// Where each card of an open project takes its text from, without the project's handle.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/project.h"

namespace tessomar_desktop {

// Where the texts of a listed project's cards are read from when they are shown: a card file's path
// and the sha256 its record describes, a folder's `_.md` when it has one. Taken from the project
// while the list is made, so that a read needs no handle of its own; a large project has a path per
// card, so they are held in one block.
class TextSources {
 public:
  TextSources() = default;
  // The sources of every card and folder `project` has, in the order of its walk.
  explicit TextSources(const tessomar_project::Project& project);

  std::size_t size() const { return starts_.size(); }
  std::string_view id(std::size_t i) const { return {text_.data() + starts_[i].id, starts_[i].path - starts_[i].id - 1}; }
  // The absolute path to read, ended by a NUL; empty when the card has no text to read.
  const char* path(std::size_t i) const { return text_.data() + starts_[i].path; }
  bool folder(std::size_t i) const { return starts_[i].folder; }
  // The sha256 the card's record describes; none for a folder and a card without one.
  const std::optional<tessomar_project::Fingerprint>& recorded(std::size_t i) const { return recorded_[i]; }
  // The count of what the author wrote that the card's record holds, while the card's file has the
  // size and time recorded with it; none for a folder, a card without one, a card recorded as
  // unreadable and a file changed since.
  std::optional<std::uint64_t> recorded_chars(std::size_t i) const;
  const std::filesystem::path& root() const { return root_; }

 private:
  struct Start {
    std::uint32_t id;
    std::uint32_t path;
    bool folder;
  };
  std::filesystem::path root_;
  // Each card's id and path, each ended by a NUL.
  std::string text_;
  std::vector<Start> starts_;
  std::vector<std::optional<tessomar_project::Fingerprint>> recorded_;
  struct Counted {
    std::uint64_t chars;
    std::uint64_t bytes;
    std::uint64_t mtime;
  };
  static constexpr std::uint64_t kNoCount = ~std::uint64_t{0};
  std::vector<Counted> counted_;
};

}  // namespace tessomar_desktop
