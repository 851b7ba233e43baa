// Writes PNG pictures of the home page and the projects page with a dozen projects, in both
// languages and two themes, with and without a read cloud catalog, and of the new-project dialog.
// Not a test; run by hand:
//   library_shots <output folder>
// It runs offscreen on a temporary data root.

#include <QTest>

#include <string>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/library/library.h"
#include "desktop/main/main_window.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/theme.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tsm_desktop_test::no_prefs);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 1400), true);
  const char* titles[] = {"长河", "雾中灯塔", "The Lighthouse Keeper's Long Winter Notebook", "短篇集", "Field Notes",
                          "论文：城市的声音", "专栏 · 周三", "家书", "Letters", "夜航船", "草稿箱", "Poems"};
  std::uint64_t i = 0;
  for (const char* t : titles) {
    ProjectMeta m;
    m.root = "/home/amy/写作/" + std::string(t) + ".tsm";
    m.title = t;
    m.stats = {1200 * i * i + 345, 3 + 7 * i, 1 + i / 2, i == 2 ? 2u : 0u, i == 5 ? 1u : 0u};
    m.updated_at_ms = 1700000000000 + i * 3600000;
    tsm_desktop_test::state_of(app.library()).rows.push_back(m);
    ++i;
  }
  tsm_desktop_test::state_of(app.library()).roots.assign(app.library().state().rows.size(), "");
  library::Catalog cat;
  cat.account = "amy@example.org";
  cat.availability = library::Availability::ready;
  cat.updated_at_ms = 1765000000000;
  cat.books = {{"lineage-a", "长河", library::Membership::on, {app.library().state().rows[0].root}, true, {}},
               {"lineage-b", "Archive 2019", library::Membership::on, {}, true, 1600000000000},
               {"lineage-c", {}, library::Membership::unknown, {}, false, {}}};

  for (ThemeKind kind : {ThemeKind::paper, ThemeKind::night}) {
    theme::inject(kind, shots.app);
    tsm_desktop_test::state_of(app.shell()).look.theme = kind;
    for (bool en : {false, true}) {
      i18n::EN = en;
      app.relabel_for_language();
      const QString tag = QString::fromUtf8(theme::stored_name(kind).data()) + (en ? "-en" : "-zh");
      auto shoot = [&](const QString& name) {
        tsm_desktop_test::settled_picture(window).save(out + "/" + tag + "-" + name + ".png");
      };
      app.shell().show(Screen::home);
      tsm_desktop_test::state_of(app.library()).browser.catalog.reset();
      shoot("home");
      app.shell().show(Screen::projects);
      shoot("projects");
      tsm_desktop_test::state_of(app.library()).browser.catalog = cat;
      shoot("projects-cloud");
      // The new-project dialog at the window's usual size, the book template chosen.
      const QSize before = window.size();
      window.resize(1240, 820);
      app.library().open_new_project();
      app.library().choose_template("book");
      shoot("new-project");
      app.library().close_new_project();
      window.resize(before);
    }
  }
  return 0;
}
