// Writes PNG pictures of the card wall of the guide project and of the studio's overlays (the find
// panel with hits, the jump list, the outline, the reference card), in both languages. Not a
// test; run by hand:
//   wall_overlay_shots <output folder>
// It runs offscreen on a temporary data root, where a first start opens the guide.

#include <QTest>

#include "common/utf8.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/main/main_window.h"
#include "desktop/palette/palette.h"
#include "desktop/search/search.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/wall.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820));
  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + name + ".png"); };

  app.session().startup_open();
  if (!QTest::qWaitFor([&] { return app.session().project() != nullptr && !app.session().state().opening_path; },
                       30000)) {
    return 1;
  }
  // A first start shows the home page; the pictures are of the studio.
  app.shell().navigate(Screen::studio);
  // A card of the guide with headings, and another one to keep beside it.
  std::string with_headings;
  std::string other;
  for (const Card& c : app.session().state().list) {
    if (c.kind != tessomar_project::NodeKind::file) continue;
    if (with_headings.empty() && c.body.str().find("\n#") != std::string::npos) {
      with_headings = c.id;
    } else if (other.empty()) {
      other = c.id;
    }
  }
  const std::string root = tessomar_common::utf8::lossy(app.session().project()->root().native());

  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const QString tag = en ? "en" : "zh";
    tsm_desktop_test::state_of(app.wall()).folder_id.reset();
    app.frame().set_mode(StudioMode::wall);
    shoot("wall-" + tag);

    app.studio().select(with_headings.empty() ? other : with_headings);
    app.studio().open_find();
    app.studio().find_input()->set_text(en ? "card" : "卡片");
    tsm_desktop_test::state_of(app.studio()).find_query = app.studio().find_input()->text();
    std::vector<CorpusHit> hits;
    for (const Card& c : app.session().state().list) {
      if (hits.size() == 6 || c.kind != tessomar_project::NodeKind::file) continue;
      CorpusHit h{"", root, c.id, c.title, "…" + tessomar_common::utf8::from_u32(tessomar_common::utf8::to_u32(c.body).substr(0, 30)) + "…",
                  std::make_pair(3, 6), {}, std::nullopt};
      hits.push_back(h);
    }
    app.search().take_hits(SearchSlot::find, app.search().state().generations[static_cast<std::size_t>(SearchSlot::find)], "",
                         hits);
    shoot("find-" + tag);
    app.frame().close_overlay();

    app.palette().toggle_jump();
    shoot("jump-" + tag);
    app.palette().toggle_jump();

    // The guide's cards open with their text, so the outline is shown over a card given headings here.
    if (with_headings.empty()) {
      app.studio().select(other);
      app.editor()->set_text(en ? "# Setting out\n\nThe first lines.\n\n## On the road\n\nMore lines.\n"
                                     : "# 出发\n\n开头几行。\n\n## 路上\n\n再写几行。\n");
    }
    app.studio().toggle_outline();
    shoot("outline-" + tag);
    app.frame().close_overlay();

    app.studio().open_ref_card(other);
    shoot("ref-card-" + tag);
    app.studio().toggle_ref_switch();
    shoot("ref-picker-" + tag);
    app.studio().close_ref_card();
  }
  return 0;
}
