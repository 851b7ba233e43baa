#pragma once
// The reference document pandoc takes a Word file's styles, page set-up and footer from: pandoc's
// own default one, changed where a Chinese book needs it. Pure; any thread.

#include <string>
#include <string_view>

#include "common/result.h"

namespace tessomar_standin {

// From the bytes of pandoc's default reference document (`pandoc --print-default-data-file
// reference.docx`): East Asian text proofed as Chinese (pandoc's `lang` sets only the Latin
// language), body paragraphs with a first-line indent of two characters as the PDF's pages have
// (list items and table cells, pandoc's compact paragraphs, without), and the page number centred
// in every page's footer. An error when the default is not the document this expects.
tessomar_common::Result<std::string> word_reference(std::string_view pandoc_default);

}  // namespace tessomar_standin
