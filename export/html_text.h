#pragma once
// The text a browser shows for raw HTML written in a Markdown card, so that a typeset
// page keeps the author's words when it leaves the HTML itself out. Pure; any thread.

#include <string>
#include <string_view>

namespace exporter {

// Tags dropped; comments, processing instructions, declarations, CDATA sections and the content
// of script and style elements left out; character references decoded (a name HTML does not
// define stays as written); every run of white space one space, none at either end.
std::string html_text(std::string_view html);

}  // namespace exporter
