#pragma once
// The masked form of a Typst style: comments, string literals and raw spans blanked to spaces
// (line breaks kept, delimiters of strings and raw spans kept), so word checks see only what Typst
// would run or typeset. Strings are blanked only where Typst reads code; in markup a quotation mark
// is plain text and hides nothing.

#include <string>
#include <string_view>

namespace exporter::style_hygiene {

struct Masked {
  std::string text;
  // A string, raw span or block comment was still open at the end.
  bool unclosed = false;
};

// `style` must be valid UTF-8. Each blanked character becomes one space whatever its width.
Masked mask(std::string_view style);

}  // namespace exporter::style_hygiene
