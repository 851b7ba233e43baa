/*
 * Turns the app's state into the rows of the popup menus and registers a surface for each kind of
 * menu. A builder reads the state through the const `app` and puts calls on `ops` into the rows,
 * so building changes nothing and a click does the work. The actions run later than the building,
 * so they carry copies of the ids, paths and names they need. Rows that show a message instead of
 * a choice have an empty action.
 */
#include "desktop/views/popup_menus.h"

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cards/cards.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/look/font_register.h"
#include "desktop/rooms/rooms.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/menu_surface.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "project/status.h"

namespace tessomar_desktop {

// Gives one row for each card status, or no rows when the menu held by the shell is not a status
// menu.
std::vector<MenuRow> status_menu_rows(const App& app, App& ops) {
  std::vector<MenuRow> rows;
  const StatusMenu* menu = app.shell().menus().get<StatusMenu>();
  if (!menu) return rows;
  // Copied because the click may come when the menu that holds the id is already gone.
  const std::string id = menu->card_id;
  const Card* c = app.session().card(id);
  using tessomar_project::CardStatus;
  // A card that is not found, or has no status of its own, is ticked at the default status.
  const std::string current = c && c->status ? *c->status : std::string(status_word(tessomar_project::kDefaultStatus));
  for (CardStatus status : tessomar_project::kCardStatuses) {
    const std::string word(status_word(status));
    // Choosing the default passes no status instead of its word, the counterpart of the line above
    // that reads a missing status as the default.
    std::optional<std::string> chosen =
        status == tessomar_project::kDefaultStatus ? std::nullopt : std::optional<std::string>(word);
    rows.push_back({ui::qs(i18n::status_label(word)), word == current,
                    [&ops, id, chosen] { ops.cards().set_card_status(id, chosen); }});
  }
  return rows;
}

std::vector<MenuRow> sort_menu_rows(const App& app, App& ops) {
  // The switch has no default case, so a compiler can warn when a new order gets no label. The
  // return after it serves a value outside the enumerators.
  auto label = [](ProjectSort order) -> std::string_view {
    switch (order) {
      case ProjectSort::recent: return "catalog.sort_recent";
      case ProjectSort::name: return "catalog.sort_name";
      case ProjectSort::chars: return "catalog.sort_chars";
    }
    return "catalog.sort_recent";
  };
  std::vector<MenuRow> rows;
  // The attention filter counts only once the catalog is ready; until then the orders offered are
  // those of the full list.
  const bool narrowed = app.library().state().browser.attention && library::catalog_ready(app.library().state().browser.catalog);
  for (ProjectSort order : library::offered_sorts(narrowed)) {
    rows.push_back(
        {ui::trq(label(order)), app.library().state().browser.sort == order, [&ops, order] { ops.library().pick_sort(order); }});
  }
  return rows;
}

std::vector<MenuRow> toolbar_menu_rows(const ToolbarMenu& menu, App& ops) {
  std::vector<MenuRow> rows;
  // Wraps an operation so that the menu is dismissed first and the operation runs second. One that
  // opens an overlay or a dialog therefore starts with the menu already told to close.
  const auto run = [&ops](std::function<void(App&)> op) {
    return [&ops, op = std::move(op)] {
      ops.shell().dismiss_menu();
      op(ops);
    };
  };
  // The flags in `menu` pick the rows, and their order here is fixed: with `history` and
  // `exporting` set, the rows are back, forward and export.
  if (menu.history) {
    rows.push_back({ui::trq("toolbar.nav_back_tip"), false, run([](App& a) { a.cards().nav_go(true); })});
    rows.push_back({ui::trq("toolbar.nav_forward_tip"), false, run([](App& a) { a.cards().nav_go(false); })});
  }
  if (menu.help) {
    rows.push_back({ui::trq("keymap.title"), false, run([](App& a) { a.frame().open_overlay(StudioOverlay::shortcuts); })});
  }
  if (menu.share) {
    rows.push_back({ui::trq("share.action"), false, run([](App& a) {
                      // Asked again at the click, since the project may have been closed after the
                      // rows were built.
                      if (a.session().project()) a.rooms().open_share(a.session().project()->root().string());
                    })});
  }
  if (menu.exporting) rows.push_back({ui::trq("export.do"), false, run([](App& a) { a.exports().open_export(std::nullopt); })});
  return rows;
}

std::vector<MenuRow> cloud_menu_rows(const App& app, App& ops) {
  const ProjectBrowser& b = app.library().state().browser;
  // Only the label tells that a check is running; the row keeps its action and asks for a refresh
  // either way.
  const char* label = b.refreshing ? "catalog.checking" : "catalog.refresh";
  std::vector<MenuRow> rows{{ui::trq(label), false, [&ops] {
                               ops.shell().dismiss_menu();
                               ops.cloud().refresh_catalog(true);
                             }, {}, "icons/tessomar-refresh.svg"}};
  // The download row needs a catalog with at least one book, or a catalog that failed to load.
  // With an empty catalog, or none yet and no failure, the refresh row stands alone.
  if ((b.catalog && !b.catalog->books.empty()) || b.catalog_failed) {
    const CloudState& st = app.cloud().state();
    const bool busy = st.pull_busy || (st.restore_dialog && st.restore_dialog->busy());
    const bool retry = st.pull_error || (st.pull_receipt && st.pull_receipt->failed > 0);
    // Busy wins over retry: with 2 failed items in the last receipt the label offers a retry, but
    // while a download or a restore is running it says so instead.
    rows.push_back({ui::trq(busy ? "catalog.downloading_all" : retry ? "catalog.retry_all" : "catalog.unlock"), false,
                    [&ops] { ops.cloud().cloud_menu_download(); }, {}, "icons/tessomar-cloud-down.svg"});
  }
  return rows;
}

std::vector<MenuRow> template_menu_rows(const App& app, App& ops) {
  std::vector<MenuRow> rows;
  const std::string& current = app.exports().preview().book_template;
  // The capture `value = value` copies the structured binding, which C++17 does not let a lambda
  // capture by its plain name.
  for (const auto& [value, key] : builtin_templates()) {
    rows.push_back({ui::trq(key), current == value, [&ops, value = value] { ops.exports().pick_pdf_template(value); }});
  }
  // The author's styles by name after the built-in layouts; a line says they are on their way.
  const std::optional<Fallible<std::vector<StyleRow>>>& styles = app.settings().state().paper.style_list;
  // There are three cases: no answer yet gives the loading line, a list gives its styles, and a
  // failed answer adds nothing. The built-in layouts and the last row are there in each of them.
  if (!styles) {
    rows.push_back({ui::trq("paper.loading"), false, {}});
  } else if (*styles) {
    for (const StyleRow& style : styles->value()) {
      rows.push_back({ui::qs(style.name), current == style.slug, [&ops, slug = style.slug] { ops.exports().pick_pdf_template(slug); }});
    }
  }
  rows.push_back({ui::trq("paper.new_card"), false, [&ops] {
                    ops.shell().dismiss_menu();
                    ops.settings().open_paper_new();
                  }, QStringLiteral("+")});
  return rows;
}

std::vector<MenuRow> prose_font_menu_rows(const App& app, App& ops) {
  const std::optional<std::string> chosen = selected_prose_family(app.prefs());
  // Makes the action for one font; no family stands for the default font. The choice is stored
  // before the menu is dismissed.
  auto choose = [&ops](const std::optional<std::string>& family) {
    return [&ops, family] {
      ops.shell().set_prose_font(family);
      ops.shell().dismiss_menu();
    };
  };
  std::vector<MenuRow> rows{{ui::trq("settings.prose_font_default"), !chosen, choose(std::nullopt)}};
  const std::optional<Fallible<std::vector<FontRow>>>& list = app.settings().state().paper.font_list;
  // A list still on its way and one that failed give the same line. The default row is already in
  // `rows`, so the author can return to it even without a list.
  if (!list || !*list) {
    rows.push_back({ui::trq("settings.prose_font_unknown"), false, {}});
    return rows;
  }
  for (const FontRow& font : paper::pickable_fonts(list->value())) {
    // The label shows the font's name, but the tick compares families. A chosen family missing
    // from the list leaves the menu without a tick, as the default row is ticked only when nothing
    // is chosen.
    rows.push_back({ui::qs(font.name), chosen == font.family, choose(font.family)});
  }
  return rows;
}

std::vector<MenuRow> project_menu_rows(const App& app, App& ops) {
  const ProjectMenu* menu = app.shell().menus().get<ProjectMenu>();
  if (!menu || !menu->target) return {};
  // Path and title are copied into the actions, so a dialog opened from a row gets the project the
  // menu was opened on.
  const std::string path = *menu->target;
  const std::string title = app.library().title_of(path);
  // A project the backup status shows backed up offers stopping its backup; any other (no status
  // held, or one that does not fit the library) offers putting it in.
  const std::optional<library::ProjectFlags> flags = app.library().cloud_flags();
  // Without flags there is no map to search, so this is an empty iterator. It must not be compared
  // with a map's end, and the `flags &&` in the next line stops before that.
  const auto flag = flags ? flags->find(path) : std::map<std::string, library::ProjectFlag>::const_iterator{};
  const bool backed_up = flags && flag != flags->end() && flag->second.flag == library::CloudFlag::on;
  MenuRow cloud_row =
      backed_up ? MenuRow{ui::trq("project.menu_shelf_off"), false, [&ops, path, title] {
                            ops.library().close_project_menu();
                            ops.cloud().open_shelf(path, title, true);
                          }, QStringLiteral("\u2601"), nullptr, true}
                : MenuRow{ui::trq("project.menu_shelf_on"), false, [&ops, path, title] {
                            ops.library().close_project_menu();
                            ops.cloud().open_shelf_on(path, title);
                          }, QStringLiteral("\u2601")};
  // The reveal and backup rows close the menu before they act. The other rows make a single call
  // and leave the menu to it.
  return {
      {ui::trq("action.reveal_in_finder"), false, [&ops, path] {
         ops.library().close_project_menu();
         ops.shell().reveal_path(path);
       }, {}, "icons/external-link.svg"},
      {ui::trq("project.menu_settings"), false, [&ops, path] { ops.library().open_project_settings(path); }, QStringLiteral("⚙")},
      {ui::trq("share.menu"), false, [&ops, path] {
         ops.rooms().open_share(path);
       }, QStringLiteral("↗")},
      std::move(cloud_row),
      {ui::trq("project.menu_deinit"), false, [&ops, path, title] { ops.library().open_deinit_confirm(path, title); },
       QStringLiteral("⏏"), nullptr, true},
      {ui::trq("project.menu_delete"), false, [&ops, path, title] { ops.library().open_project_delete(path, title); },
       QStringLiteral("⌫"), nullptr, true},
  };
}

std::vector<MenuRow> trash_menu_rows(const App& app, App& ops) {
  const TrashMenu* menu = app.shell().menus().get<TrashMenu>();
  if (!menu) return {};
  // An entry in `on` means the menu belongs to one trashed item. Without one it belongs to the
  // trash node itself, whose rows follow below.
  if (menu->on) {
    // An entry of a project that is no longer the open one: only the scrim, which closes it.
    if (!app.session().project() || !tessomar_common::same_components(app.session().project()->root(), menu->on->root)) return {};
    return {
        {ui::trq("action.restore"), false, [&ops] { ops.library().trash_menu_restore(); }, QStringLiteral("⟲")},
        {ui::trq("trash.rm_one"), false, [&ops] { ops.library().trash_menu_purge_entry(); }, {}, "icons/tessomar-trash.svg", true},
        {ui::trq("action.reveal_in_finder"), false, [&ops] { ops.library().trash_menu_reveal(); }, QStringLiteral("↗")},
    };
  }
  std::vector<MenuRow> rows;
  const bool open = app.cards().state().trash_open;
  rows.push_back({ui::trq(open ? "trash.menu_collapse" : "trash.menu_expand"), false, [&ops] { ops.library().trash_menu_toggle_node(); },
                  open ? QStringLiteral("▾") : QStringLiteral("▸")});
  // Emptying is offered only with a project open and at least one card in its trash. The number in
  // the label is the count at this pass.
  if (app.session().project() && !app.cards().state().trash.cards.empty()) {
    rows.push_back({ui::qs(i18n::trf("trash.menu_purge", {{"n", std::to_string(app.cards().state().trash.cards.size())}})), false,
                    [&ops] { ops.library().trash_menu_purge_cards(); }, {}, "icons/tessomar-trash.svg", true});
  }
  return rows;
}

// Registers the menus' surfaces, each with its way to close and its row builder. Status, trash and
// project menus have close calls of their own, and the rest share `dismiss`. The builders hold
// `ops` by reference, so it must live as long as the surfaces in `window`.
void add_popup_menus(Surfaces& window, App& ops) {
  const auto dismiss = [](App& a) { a.shell().dismiss_menu(); };
  window.add(menu_surface<StatusMenu>("status menu", "status", 180, [](App& a) { a.shell().close_status_menu(); },
                               [&ops](const App& app, const StatusMenu&) { return status_menu_rows(app, ops); }));
  window.add(menu_surface<SortMenu>("sort menu", "sort", 180, dismiss,
                             [&ops](const App& app, const SortMenu&) { return sort_menu_rows(app, ops); }));
  window.add(menu_surface<CloudMenu>("backup menu", "cloud", 200, dismiss,
                              [&ops](const App& app, const CloudMenu&) { return cloud_menu_rows(app, ops); }));
  window.add(menu_surface<TrashMenu>("trash menu", "trash", 240, [](App& a) { a.library().close_trash_menu(); },
                              [&ops](const App& app, const TrashMenu&) { return trash_menu_rows(app, ops); },
                              {"trash-menu-scrim", "trash-menu"}));
  window.add(menu_surface<TemplateMenu>("template menu", "paper-tmpl", 200, dismiss,
                                 [&ops](const App& app, const TemplateMenu&) { return template_menu_rows(app, ops); }));
  window.add(menu_surface<ProseFontMenu>("text font menu", "prose-font", 220, dismiss,
                                  [&ops](const App& app, const ProseFontMenu&) { return prose_font_menu_rows(app, ops); }));
  // The toolbar's builder reads the menu it is handed and not the app's state, because the flags
  // that pick its rows are in the menu.
  window.add(menu_surface<ToolbarMenu>("toolbar's more menu", "toolbar-more", 290, dismiss,
                                [&ops](const App&, const ToolbarMenu& menu) { return toolbar_menu_rows(menu, ops); }));
  window.add(menu_surface<ProjectMenu>("project menu", "proj", 240, [](App& a) { a.library().close_project_menu(); },
                                [&ops](const App& app, const ProjectMenu&) { return project_menu_rows(app, ops); },
                                {"proj-menu-scrim", "project-menu"}));
}

}  // namespace tessomar_desktop
