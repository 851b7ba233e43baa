/*
 * Looks a template up by its id in a fixed table of translation keys and returns the translated
 * text, or the template's own when the id has no row. The translation is asked for on each call
 * and not stored here.
 */
#include "desktop/library/template_texts.h"

#include <array>
#include <string_view>

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::library {

namespace {

struct Texts {
  std::string_view id;
  std::string_view name;
  std::string_view blurb;
};

constexpr std::array<Texts, 6> kTexts = {{
    {"blank", "tpl.blank", "tpl.blank_blurb"},
    {"cardbox", "tpl.cardbox", "tpl.cardbox_blurb"},
    {"book", "tpl.book", "tpl.book_blurb"},
    {"paper", "tpl.paper", "tpl.paper_blurb"},
    {"column", "tpl.column", "tpl.column_blurb"},
    {"journal", "tpl.journal", "tpl.journal_blurb"},
}};

// The pointer leads into the static table, so it stays valid; null means the id has no row.
const Texts* texts_of(const tessomar_workspace::Template& t) {
  for (const Texts& texts : kTexts) {
    if (texts.id == t.id) return &texts;
  }
  return nullptr;
}

}  // namespace

std::string template_name(const tessomar_workspace::Template& t) {
  const Texts* texts = texts_of(t);
  return texts != nullptr ? std::string(i18n::tr(texts->name)) : t.name;
}

std::string template_blurb(const tessomar_workspace::Template& t) {
  const Texts* texts = texts_of(t);
  return texts != nullptr ? std::string(i18n::tr(texts->blurb)) : t.blurb;
}

}  // namespace tessomar_desktop::library
