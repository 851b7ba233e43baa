/*
 * Builds the quotation by plain appending, with only the body shortened.
 */
#include "desktop/palette/quotation.h"

#include "desktop/session/card_list.h"

namespace tessomar_desktop::palette {

std::string quotation_text(std::string_view title, std::string_view body) {
  std::string out = "\n\n> 引自《";
  // The title goes in as it is: a line feed inside it would end the quote line early.
  out += title;
  out += "》\n";
  out += data::excerpt(body, kQuotationExcerptChars);
  out += "\n";
  return out;
}

}  // namespace tessomar_desktop::palette
