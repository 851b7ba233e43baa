/*
 * Builds the rows of two pop-up menus, one for the typesetting template and one for the text font,
 * and registers both with the window. The row builders read the current choice and the loaded
 * lists from a const App, while each row's action runs on the mutable `ops`. The actions hold
 * `ops` by reference, so that App must outlive the surfaces and their rows. Lists not loaded yet,
 * or failed, still give a usable menu with the fixed rows.
 */
#include "desktop/settings/paper_menus.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/components/popup_menu.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/look/font_register.h"
#include "desktop/settings/paper_calls.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/menu_surface.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::settings {

namespace {

// The typesetting templates the template menu offers before the author's styles.
const std::vector<std::pair<std::string, std::string>>& builtin_templates() {
  // Each pair is the stored template value and the text key of its label. The values must match
  // what preview().book_template holds, or no row is marked as current.
  static const std::vector<std::pair<std::string, std::string>> kTemplates = {
      {"follow-editor", "paper.tmpl_follow"},  {"book", "settings.tmpl_book"},
      {"manuscript", "settings.tmpl_manuscript"}, {"academic", "settings.tmpl_academic"},
      {"essay", "settings.tmpl_essay"}};
  return kTemplates;
}

std::vector<MenuRow> template_menu_rows(const App& app, App& ops) {
  std::vector<MenuRow> rows;
  const std::string& current = app.exports().preview().book_template;
  for (const auto& [value, key] : builtin_templates()) {
    // The value is copied into the action, which runs long after this loop has ended.
    rows.push_back({ui::trq(key), current == value, [&ops, value = value] { ops.exports().pick_pdf_template(value); }});
  }
  // The author's styles by name after the built-in layouts; a line says they are on their way.
  const std::optional<Fallible<std::vector<StyleRow>>>& styles = app.settings().state().paper.style_list;
  // Three states are told apart: an unread list shows the loading line, whose empty action does
  // nothing, a loaded list shows its styles, and a failed one adds no row at all.
  if (!styles) {
    rows.push_back({ui::trq("paper.loading"), false, {}});
  } else if (*styles) {
    for (const StyleRow& style : styles->value()) {
      rows.push_back({ui::qs(style.name), current == style.slug, [&ops, slug = style.slug] { ops.exports().pick_pdf_template(slug); }});
    }
  }
  // This row closes the menu itself before it goes on to the new style.
  rows.push_back({ui::trq("paper.new_card"), false, [&ops] {
                    ops.shell().dismiss_menu();
                    ops.settings().open_paper_new();
                  }, QStringLiteral("+")});
  return rows;
}

// The default font, then the installed fonts that can be picked.
std::vector<MenuRow> prose_font_menu_rows(const App& app, App& ops) {
  const std::optional<std::string> chosen = selected_prose_family(app.prefs());
  auto choose = [&ops](const std::optional<std::string>& family) {
    // The inner closure copies the family because it outlives both this function and the font list
    // the text came from.
    return [&ops, family] {
      ops.shell().set_prose_font(family);
      ops.shell().dismiss_menu();
    };
  };
  std::vector<MenuRow> rows{{ui::trq("settings.prose_font_default"), !chosen, choose(std::nullopt)}};
  const std::optional<Fallible<std::vector<FontRow>>>& list = app.settings().state().paper.font_list;
  // Unread and failed share one row here, and the default font above it can still be chosen.
  if (!list || !*list) {
    rows.push_back({ui::trq("settings.prose_font_unknown"), false, {}});
    return rows;
  }
  for (const FontRow& font : paper::pickable_fonts(list->value())) {
    // With no font chosen the comparison is false for every font, so only the default row is
    // marked. Fonts that share the chosen family are all marked.
    rows.push_back({ui::qs(font.name), chosen == font.family, choose(font.family)});
  }
  return rows;
}

}  // namespace

void add_paper_menus(Surfaces& window, App& ops) {
  // It captures nothing and works on the App it is handed, so both menus can share it.
  const auto dismiss = [](App& a) { a.shell().dismiss_menu(); };
  window.add(menu_surface<TemplateMenu>("template menu", "paper-tmpl", 200, dismiss,
                                        [&ops](const App& app, const TemplateMenu&) { return template_menu_rows(app, ops); }));
  window.add(menu_surface<ProseFontMenu>("text font menu", "prose-font", 220, dismiss,
                                         [&ops](const App& app, const ProseFontMenu&) { return prose_font_menu_rows(app, ops); }));
}

}  // namespace tessomar_desktop::settings
