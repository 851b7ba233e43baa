// Writes PNG pictures for a person to look at: the command palette over a project (blank, typed,
// with a command that cannot run), the insert palette (blank, typed with another project's hits), the preferences category's overview, a kind's pages and
// built-in tab, and the detail, editor and delete confirmation of one asset, in both languages.
// Not a test; run by hand:
//   prefs_shots <output folder>
// It runs offscreen on a temporary data root with one small project.

#include <QTest>

#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/frame/frame.h"
#include "desktop/main/main_window.h"
#include "desktop/palette/palette.h"
#include "desktop/search/search.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/settings/tests/pref_items.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/views/root_view.h"
#include "workspace/location.h"
#include "workspace/store.h"
#include "workspace/templates.h"

using namespace tessomar_desktop;

namespace {

using tsm_prefs_test::pref_item;

// A listing as the companion would answer it: two rule sets, ten prompts, one reference.
std::vector<PreferenceGroup> listing() {
  PreferenceGroup rules{"rule", "rule", {}, false};
  rules.items.push_back(pref_item("rule", "mine", "",
                              "{\"entries\":[{\"when\":\"\xe7\x94\xaa\xe7\x9b\xb4\",\"never_any\":true,\"why\":"
                              "\"\xe5\x9c\xb0\xe5\x90\x8d\",\"from\":\"ignore\"},"  // 甪直, 地名
                              "{\"when\":\"\xe9\x82\xa3\xe5\x84\xbf\",\"never\":\"\xe9\x82\xa3\xe9\x87\x8c\"}]}",  // 那儿 → 那里
                              ""));
  rules.items.push_back(pref_item("rule", "names", "",
                              "{\"entries\":[{\"when\":\"\xe5\xb0\x8f\xe8\xb0\xa2\",\"never\":\"\xe5\xb0\x8f\xe5\xba\x8f\","
                              "\"why\":\"\xe4\xba\xba\xe5\x90\x8d\"}]}",  // 小谢 → 小序, 人名
                              ""));
  PreferenceGroup prompts{"prompt", "prompt", {}, false};
  for (int i = 1; i <= 10; ++i) {
    prompts.items.push_back(pref_item("prompt", "p" + std::to_string(i), "Prompt " + std::to_string(i),
                                  "Set every chapter on a new page and keep the quotations in a calmer face.", ""));
  }
  PreferenceGroup refs{"reference", "reference", {}, false};
  refs.items.push_back(pref_item("reference", "terms", "\xe7\x94\xa8\xe8\xaf\x8d\xe8\xa1\xa8",  // 用词表
                             "\xe7\xa0\x9a\xe8\x88\x9f\xef\xbc\x9aTessomar", ""));     // 砚舟：Tessomar
  refs.items.back().pending = "not checked";
  return {rules, prompts, refs, PreferenceGroup{"style", "style", {}, false}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  const auto dir = tessomar_workspace::location::projects_dir();
  auto book = tessomar_workspace::create_project_unique(dir, "\xe9\x95\xbf\xe5\xa4\x9c\xe8\xa1\x8c", "book");  // 长夜行
  if (!book) return 1;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820));
  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + name + ".png"); };

  app.session().open_project_async(book->string(), AfterOpen::studio());
  if (!QTest::qWaitFor([&] { return app.session().project() != nullptr && !app.session().state().opening_path; }, 30000)) return 1;

  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const QString tag = en ? "en" : "zh";
    if (app.shell().state().screen != Screen::studio) app.shell().navigate(Screen::studio);
    app.frame().set_mode(StudioMode::wall);
    app.palette().toggle();
    shoot("cmdk-blank-" + tag);
    app.palette().cmdk_input()->replace_all_as_one_edit(en ? "card" : "\xe5\x8d\xa1");  // 卡
    shoot("cmdk-typed-" + tag);
    app.palette().toggle();

    // The insert palette over a card being written: the book's other cards, then, for a query,
    // the cards found and another project's hits while a newer search still runs.
    for (const Card& c : app.session().state().list) {
      if (c.kind == tessomar_project::NodeKind::file) {
        app.studio().select(c.id);
        break;
      }
    }
    app.frame().set_mode(StudioMode::body);
    app.search().search_timer = [](int, std::function<void()>) {};
    app.palette().open_palette();
    shoot("insert-blank-" + tag);
    app.palette().palette_input()->replace_all_as_one_edit(en ? "a" : "\xe7\x9a\x84");  // 的
    std::vector<CorpusHit> hits;
    for (int i = 1; i <= 3; ++i) {
      CorpusHit hit;
      hit.project = "\xe5\x8d\xa1\xe7\x89\x87\xe7\x9b\x92";  // 卡片盒
      hit.project_path = "/elsewhere";
      hit.card_id = "far-" + std::to_string(i);
      hit.title = "\xe9\x9b\xa8\xe5\xa4\x9c " + std::to_string(i);  // 雨夜
      hit.snippet = "\xe9\x82\xa3\xe5\xa4\x9c\xe7\x9a\x84\xe9\x9b\xa8\xe4\xb8\x80\xe7\x9b\xb4\xe6\xb2\xa1\xe5\x81\x9c\xe3\x80\x82";  // 那夜的雨一直没停。
      hits.push_back(hit);
    }
    app.palette().show_palette_hits(hits);
    shoot("insert-typed-" + tag);
    app.frame().close_overlay();
    app.frame().set_mode(StudioMode::wall);

    app.shell().navigate(Screen::settings);
    app.settings().pick_category(SettingsCategory::prefs);
    tsm_desktop_test::finish_background_work();
    auto& prefs = tsm_desktop_test::state_of(app.settings()).prefs;
    prefs.kinds = listing();
    prefs.loaded = true;
    prefs.notice.reset();
    prefs.kind_open.reset();
    app.notify();
    shoot("prefs-overview-" + tag);
    app.settings().open_prefs_kind("rule");
    shoot("prefs-rules-" + tag);
    app.settings().open_prefs_kind("prompt");
    shoot("prefs-prompts-1-" + tag);
    app.settings().step_prefs_page(1);
    shoot("prefs-prompts-2-" + tag);
    app.settings().open_prefs_kind("style");
    shoot("prefs-styles-mine-" + tag);
    app.settings().show_prefs_tab(true);
    shoot("prefs-styles-builtin-" + tag);
    app.settings().open_prefs_kind("rule");
    app.settings().open_pref_detail("rule", "mine", 0);
    shoot("prefs-rule-detail-" + tag);
    app.settings().delete_from_detail();
    shoot("prefs-rule-delete-" + tag);
    app.settings().cancel_delete_pref();
    app.settings().open_prefs_kind("reference");
    app.settings().open_pref_detail("reference", "terms", 0);
    shoot("prefs-reference-detail-" + tag);
    app.settings().edit_from_detail();
    shoot("prefs-reference-edit-" + tag);
    app.settings().cancel_pref_edit();
    app.settings().close_prefs_kind();
  }
  return 0;
}
