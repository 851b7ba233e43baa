/*
 * Chooses and fills the translated texts of the stitch view from plain values, keeping no state
 * between calls. Where several conditions hold at once, the order of the tests decides which text
 * wins. StitchView's render asks for the status line, the skipped notice and the message key, and
 * puts them in its labels.
 */
#include "desktop/studio/stitch_text.h"

#include <algorithm>

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::studio {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

HeaderText stitch_header_text(const std::optional<std::string>& focus_title, const std::optional<std::string>& work_title) {
  HeaderText out;
  out.crumb = std::string(i18n::tr("book.stitch_hint"));
  if (focus_title) {
    // A chosen node with an empty title still wins over the work's title.
    out.title = focus_title->empty() ? std::string(i18n::tr("work.untitled")) : *focus_title;
  } else if (work_title && !work_title->empty()) {
    out.title = i18n::trf("work.scope_named", {{"t", *work_title}});
  } else {
    // The whole book is no subtree of anything.
    out.title = std::string(i18n::tr("work.scope_whole"));
  }
  return out;
}

std::string stitch_line(const StitchFigures& figures) {
  if (figures.running) return std::string(i18n::tr("book.stitch_line_counting"));
  // Skipped cards outrank truncation: when both are set, the line reads as partial.
  const char* key = figures.skipped     ? "book.stitch_line_partial"
                    : figures.truncated ? "book.stitch_line_truncated"
                                        : "book.stitch_line";
  return i18n::trf(key, {{"words", std::to_string(figures.words)}, {"pages", std::to_string(figures.pages)}});
}

std::string skipped_notice(const std::vector<std::pair<std::string, std::string>>& skipped) {
  std::vector<std::string> names;
  std::vector<std::string> whys;
  for (const auto& [title, why] : skipped) {
    names.push_back(title);
    whys.push_back(why);
  }
  // std::unique drops only neighbouring repeats, so the reasons are sorted first. Cards A, B and C
  // with reasons y, x and y give n = 3, the names in the order A, B, C, and the reasons x, y.
  std::sort(whys.begin(), whys.end());
  whys.erase(std::unique(whys.begin(), whys.end()), whys.end());
  return i18n::trf("book.skipped_cards", {{"n", std::to_string(skipped.size())},
                                          {"names", joined(names, "\u3001")},
                                          {"why", joined(whys, "\uff1b")}});
}

std::string_view stitch_message_key(bool has_file_card, bool running, bool truncated, bool focused) {
  if (running) return "book.rendering";
  // There are cards to typeset yet no pages, so either the size limit or a failure is named.
  if (has_file_card) return truncated ? "book.too_large" : "book.render_failed";
  return focused ? "book.empty_scope" : "book.empty_whole";
}

}  // namespace tessomar_desktop::studio
