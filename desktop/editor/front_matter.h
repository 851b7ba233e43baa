#pragma once
// The block of properties between two "---" lines at the start of a Markdown card, split off the
// rest of the text for the card's preview. The editor itself keeps the block as ordinary text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessomar_desktop::editor {

struct FrontMatter {
  // The property names in block order joined with "、"; empty when there are none.
  std::string summary;
  // Everything between the opening line and the closing line, byte for byte.
  std::string_view raw;
  std::size_t count = 0;
};

struct FrontMatterSplit {
  std::optional<FrontMatter> front;
  // The text after the closing line; the whole text when there is no front matter.
  std::string_view body;
};

// Splits `text`: the first line must be "---" (trailing white space and line breaks aside, a
// leading space spoils it) and end with a line feed, and a later "---" line must close the block.
FrontMatterSplit split_front_matter(std::string_view text);

}  // namespace tessomar_desktop::editor
