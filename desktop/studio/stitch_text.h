#pragma once
// The texts of the stitch view: its header, its status line, the notice of cards the typesetting
// left out and the message shown while it has no pages. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/studio/header_text.h"

namespace tessomar_desktop::studio {

// The header: a hint that the book follows the tree's order, over the chosen node's title (none
// when no node is chosen; an empty title reads "work.untitled"), or else over the subtree of the
// work folder (`work_title`), or the whole book when there is none or it is untitled.
HeaderText stitch_header_text(const std::optional<std::string>& focus_title, const std::optional<std::string>& work_title);

struct StitchFigures {
  bool running = false;
  std::uint64_t words = 0;
  std::uint64_t pages = 0;
  bool skipped = false;
  bool truncated = false;
};
std::string stitch_line(const StitchFigures& figures);

// The notice of the cards left out: their titles in order, and their reasons each told once in
// byte order.
std::string skipped_notice(const std::vector<std::pair<std::string, std::string>>& skipped);

// The key of the message shown with no pages.
std::string_view stitch_message_key(bool has_file_card, bool running, bool truncated, bool focused);

}  // namespace tessomar_desktop::studio
