#pragma once
// The text a browser shows for raw HTML written in a Markdown card, so that a typeset
// page keeps the author's words when it leaves the HTML itself out. Pure; any thread.

#include <string>
#include <string_view>

namespace exporter {

// Tags dropped, but those GitHub's tag filter disallows kept as text, as a GFM reader shows them;
// comments, processing instructions, declarations and CDATA sections left out; character
// references decoded (a name HTML does not define stays as written); every run of white space one
// space, none at either end.
std::string html_text(std::string_view html);

// Whether the start or end tag opening `html` ("<xmp", "</TITLE") names an element GitHub's tag
// filter disallows (title, textarea, style, xmp, iframe, noembed, noframes, script, plaintext):
// such a tag is shown as text.
bool disallowed_tag(std::string_view html);

}  // namespace exporter
