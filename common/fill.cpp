/*
 * Fills one "{}" per call; inserted text is not searched, and surplus arguments are dropped.
 */
#include "common/fill.h"

namespace tessomar_common::detail {

void fill_one(std::string& out, std::string_view& rest, const std::string& piece) {
  auto at = rest.find("{}");
  if (at == std::string_view::npos) return;
  out += rest.substr(0, at);
  out += piece;
  rest.remove_prefix(at + 2);
}

}  // namespace tessomar_common::detail
