#pragma once
// Joining the bodies of several cards into the body of one combined card, in the highest format
// among them (plain text below Markdown below Typst). Each part is only ever converted upward and
// the combined card replaces its sources, so nothing of a part may be lost: plain text is escaped
// so that it reads back as itself, and Markdown is lowered to Typst keeping as text what a typeset
// page would leave out (raw HTML, images, footnote parts, unconvertible formulas), with its links
// to its own headings still pointing there. Each card's title goes in front of its part as a
// heading unless the body already opens with it. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/card_format.h"

namespace exporter::combine {

using tessomar_common::CardFormat;

// One card to combine, in the order the cards follow each other.
struct Part {
  std::string title;
  std::string body;
  CardFormat format = CardFormat::md;
};

struct Joined {
  CardFormat format = CardFormat::md;
  std::string text;
  bool operator==(const Joined&) const = default;
};

struct NamedJoin {
  std::string name;
  Joined joined;
};

// The parts joined with one blank line between them; no parts give an empty Markdown text.
Joined combine_by_direction(const std::vector<Part>& parts);
// The same, named `name`, else by the number of parts ("三卡组合").
NamedJoin combine_into_one(const std::vector<Part>& parts, const std::optional<std::string>& name);
// Whether the title must go in front of the (converted) body: no when the body opens with it, as a
// heading or plain text, or yields it as its title (also after a leading sequence number).
bool title_goes_in(std::string_view title, std::string_view body);

}  // namespace exporter::combine
