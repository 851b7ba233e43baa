#pragma once
// Copying a search hit with the text around it, without widgets: where the hit lies in its card,
// how the companion is asked for the card's text and how its answer is read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::studio {

// The character index in `body` where the hit's match lies: the snippet (less the "…" and white
// space around it) found in the body, moved on by the match's place in the snippet less every
// character taken off the snippet's front; else the matched text when the body holds it exactly
// once; else none.
std::optional<std::size_t> hit_anchor(std::string_view body, std::string_view snippet,
                                      std::optional<std::size_t> match_start, std::string_view matched);

// The companion call that shows one card's text; none when the root or the id is empty.
std::optional<jobs::Args> show_card_args(const std::string& root, const std::string& card_id);

// The card text of the companion's answer: its "body" string, else its "content" string; none for
// anything else, and for an answer that repeats either.
std::optional<std::string> show_answer_text(std::string_view answer);

}  // namespace tessomar_desktop::studio
