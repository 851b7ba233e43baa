#pragma once
// Line breaks inside a Markdown paragraph between two Chinese characters. A Markdown reader turns
// such a break into a space, and Chinese text runs on without one, so the card's preview drops
// the break before it reads the text.

#include <string>
#include <string_view>

namespace tessomar_desktop::editor {

// `markdown` with every line break removed (with the spaces and tabs that start the next line)
// where the line before ends and the next begins with a character Chinese or Japanese runs
// together: ideographs, kana, their punctuation and full-width forms, and the quotes, dash and
// ellipsis they share with English when the other side is one of those. Fenced code, headings,
// lines indented as code and table rows keep their breaks.
std::string join_wide_lines(std::string_view markdown);

}  // namespace tessomar_desktop::editor
