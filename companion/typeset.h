#pragma once
// The stand-in's typesetting: previews of a Typst card and of the book as page images
// (`preview-typst`, `preview-book`) and the exports (`pdf`, `docx`, `ebook`, `export-md`).
//
// Typst runs through Node.js with its root set to a private folder that holds only the sources of
// that one compile, so a card cannot read the author's other files; its fonts are loaded from the
// installed font folders. Pages become images with pdftoppm, link areas come from the PDF's link
// annotations, and Word and e-book files come from pandoc over the Markdown of the work, sandboxed.
// Every tool the stand-in starts dies with it. A PDF export's answer also names the formulas that
// were typeset as placeholders and the characters none of the fonts has.

#include <optional>
#include <string>

#include "companion/cli.h"

namespace tessomar_standin {

int preview_typst_command(const Call& call);
int preview_book_command(const Call& call);
// `pdf`, `docx`, `ebook` or `export-md`, named by the first command word.
int export_command(const Call& call);

// Compiles one Typst source as the preview of a Typst card does; none when it compiles, else what
// went wrong, in the compiler's words.
std::optional<std::string> typst_compile_error(const std::string& source);

}  // namespace tessomar_standin
