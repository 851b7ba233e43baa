// Writes PNG pictures of what the main road's leftovers mend, for a person to look at, in both
// languages: the sidebar's trash open, the find panel over more hits than it lists with another
// project's hits, the new-project templates, the home page's quote, the conflict banner, the
// Markdown preview of Chinese lines, the card menu's glyphs, the shortcut panel's level keys, the
// wall, the studio in a small window, the history panel's revert buttons, the titles of a split
// card's pieces, and the focus ring in every theme. Not a test; run by hand:
//   leftover_shots <output folder>
// It runs offscreen on a temporary data root with the stand-in companion.

#include <QDateTime>
#include <QTest>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/library/library.h"
#include "desktop/look/theme.h"
#include "desktop/main/main_window.h"
#include "desktop/save/save.h"
#include "desktop/search/search.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/overlays.h"
#include "desktop/timeline/timeline.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/small_book.h"
#include "desktop/tests/state_access.h"
#include "workspace/location.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  const std::filesystem::path root = tessomar_workspace::location::projects_dir() / "\u4e66";
  tsm_desktop_test::write_small_book(root, "\u4e66");
  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820));
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + name + ".png"); };
  auto both_languages = [&](const QString& name, const std::function<void()>& before = {}) {
    for (bool en : {false, true}) {
      app.shell().set_lang(en);
      if (before) before();
      shoot(name + (en ? "-en" : "-zh"));
    }
  };
  auto id = [&](std::string_view title) { return tsm_desktop_test::card_id(app.session().state().list, title); };
  auto writing = [&](std::string_view title) {
    app.studio().select(id(title));
    app.frame().set_mode(StudioMode::body);
  };

  // The sidebar's trash open with two deleted cards.
  writing("\u7532");
  app.cards().delete_node(id("\u4e59"));
  app.cards().delete_node(id("\u4e01"));
  app.cards().toggle_trash_node();
  both_languages("trash-open");
  app.cards().do_trash_restore(tsm_desktop_test::state_of(app.cards()).trash.cards.back().entry);
  both_languages("trash-restored");
  app.cards().toggle_trash_node();

  // The find panel as it first opens, then over more hits than it lists, most of them in
  // another project.
  app.studio().open_find();
  both_languages("find-open");
  app.studio().find_input()->replace_all_as_one_edit("\u6b63\u6587");
  std::vector<CorpusHit> hits(kFindRows + 12);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    CorpusHit& h = hits[i];
    h.project = i < 2 ? "\u4e66" : "\u522b\u7684\u4e66";
    h.project_path = i < 2 ? root.string() : "/elsewhere/other";
    h.card_id = id("\u7532");
    h.title = "\u7532";
    h.ancestors = {"\u5377\u4e00"};
    h.snippet = "\u7532\u7684\u6b63\u6587";
    h.match_span = std::make_pair(2, 4);
  }
  both_languages("find-many", [&] {
    app.search().take_hits(SearchSlot::find, app.search().state().generations[static_cast<std::size_t>(SearchSlot::find)],
                           "", hits);
  });
  app.frame().close_overlay_return_keyboard();

  // The level keys in the shortcut panel.
  app.frame().toggle_overlay(studio::kShortcuts);
  both_languages("shortcuts");
  app.frame().toggle_overlay(studio::kShortcuts);

  // The card menu of a folder: its glyphs.
  both_languages("card-menu", [&] { app.shell().open_card_menu(id("\u5377\u4e00"), 300, 300); });
  app.shell().close_card_menu();

  // The conflict banner and the Markdown preview of Chinese lines.
  writing("\u7532");
  app.editor()->replace_all_as_one_edit("# \u96e8\u591c\n\n\u96e8\u4e0b\u4e86\n\u4e00\u591c\u3002\n\u5929\u4eae\u4e86\u3002\n");
  tsm_desktop_test::state_of(app.exports()).preview.body_preview_open = true;
  tsm_desktop_test::state_of(app.save()).save_state = SaveState::changed_on_disk;
  tsm_desktop_test::state_of(app.save()).conflict_disk_text = "# \u96e8\u591c\n\n\u522b\u5904\u6539\u7684\u7b2c\u4e00\u884c\n\u7b2c\u4e8c\u884c\n\u7b2c\u4e09\u884c\n";
  both_languages("conflict-and-preview");
  tsm_desktop_test::state_of(app.exports()).preview.body_preview_open = false;

  // The new-project dialog's templates.
  app.shell().navigate(Screen::projects);
  app.library().open_new_project();
  both_languages("new-project");
  app.library().close_new_project();

  // The home page's quote.
  app.shell().navigate(Screen::home);
  both_languages("home");

  // The wall, and the studio in a small window.
  app.shell().navigate(Screen::studio);
  app.frame().set_mode(StudioMode::wall);
  both_languages("wall");
  writing("\u7532");
  window.resize(720, 480);
  both_languages("small-studio");
  window.resize(1240, 820);

  // The history panel in English and Chinese: each revert button whole beside or under its texts.
  writing("\u7532");
  const std::int64_t now_s = QDateTime::currentSecsSinceEpoch();
  tsm_desktop_test::state_of(app.timeline()).on = true;
  tsm_desktop_test::state_of(app.timeline()).moments = {
      {"a", "", now_s - 7200, true},
      {"b", "A note long enough to need the whole width of the row", now_s - 3 * 86400, true},
      {"c", "", 86400 * 400, false},
  };
  tsm_desktop_test::state_of(app.frame()).overlay = timeline::kHistory;
  both_languages("history");
  app.frame().set_mode(StudioMode::wall);
  writing("\u7532");

  // A card split by paragraphs: the pieces' titles end before a word, never inside one.
  app.editor()->replace_all_as_one_edit(
      "The rain came down all night long\n\nSupercalifragilisticexpialidocious\n\n\u96e8\u4e0b\u4e86\u4e00\u6574\u591c\uff0c"
      "\u5929\u4eae\u624d\u505c\u3002\n");
  app.cards().do_split(tessomar_project::split::SplitMode::paragraphs);
  app.frame().set_mode(StudioMode::wall);
  both_languages("split-titles");

  // The focus ring on the mode switcher in every theme, as Tab leaves it.
  app.shell().set_lang(true);
  for (const ThemeKind kind : {ThemeKind::paper, ThemeKind::night, ThemeKind::sepia, ThemeKind::slate}) {
    app.shell().set_theme(kind);
    window.findChild<QWidget*>("seg0")->setFocus(Qt::TabFocusReason);
    const std::string_view name = theme::stored_name(kind);
    shoot(QString("focus-") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  return 0;
}
