/*
 * Builds the content header's title and crumb, with the untitled text standing in for a blank
 * project or folder title.
 */
#include "desktop/studio/header_text.h"

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::studio {

std::string has_name(const std::string& text) {
  if (!tessomar_common::utf8::is_blank(text)) return text;
  return std::string(i18n::tr("title.untitled"));
}

HeaderText wall_header_text(const std::string& project_title, const std::vector<std::string>& ancestors,
                            const std::optional<std::string>& folder_title) {
  if (!folder_title) return {std::nullopt, has_name(project_title)};
  // An ideographic space on each side of the slash.
  std::string crumb = has_name(project_title);
  // Project "Novel" with the ancestor "Part 1" gives "Novel / Part 1"; the open folder is left
  // out, being the title.
  for (const std::string& a : ancestors) crumb += "\u3000/\u3000" + a;
  return {std::move(crumb), has_name(*folder_title)};
}

}  // namespace tessomar_desktop::studio
