// Writes PNG pictures of the card editor for a person to look at: a Markdown card with front
// matter, headings, a list, code and a link in each theme; focus mode; the right-click menu; the
// quotation palette; two line heights; the history panel and a rename in the header; in both
// languages. Not a test; run by hand:
//   card_editor_shots <output folder>
// It runs offscreen on a temporary data root with a small project of its own.

#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include "common/tests/support.h"
#include "desktop/account/account.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/palette/overlays.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "desktop/timeline/timeline.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/main/main_window.h"
#include "desktop/tests/shots.h"
#include "desktop/views/card_editor.h"
#include "desktop/views/root_view.h"
#include "project/project.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

namespace {

constexpr const char* kCard =
    "---\ntitle: 雨夜\ntags: [散文, 初稿]\n---\n\n"
    "# 第一章 雨夜\n\n"
    "雨下了一整夜。她在窗前坐到天亮，把那封信读了 *三遍*，又在页边写下 **一句话**。\n\n"
    "## 要带走的东西\n\n"
    "- 一把旧伞\n- 半本没写完的日记\n1. 先去车站\n2. 再去 [旧书店](https://example.org/shop)\n\n"
    "```python\nprint(\"天亮了\")\n```\n\n"
    "> 行到水穷处，坐看云起时。\n\n"
    "她把 `信` 折好，放进口袋。The rain kept falling, and she kept writing.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;
  const auto root = shots.env.tmp / "雨夜";
  if (!tessomar_project::Project::write_scaffold(root, "雨夜")) return 1;
  tsm_test::write_file(root / "第一章.md", kCard);
  tsm_test::write_file(root / "第二章.md", "# 第二章\n\n天亮以后，城市像被洗过一遍。\n");
  tsm_test::write_file(root / "笔记.md", "## 笔记\n\n旧书店在巷子尽头，门口有一棵桂花树。\n");

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820), true);
  app.save().autosave_timer = [](int, std::function<void()>) {};
  auto frame = [&] {
    app.dismiss_toast();
    window.root().pass(app);
    QTest::qWait(200);
    window.root().pass(app);
    QTest::qWait(50);
  };
  auto shoot = [&](const QString& name) {
    frame();
    tsm_desktop_test::picture_of(window).save(out + "/" + name + ".png");
  };
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  std::string first;
  for (const Card& c : app.session().state().list) {
    if (c.title == "第一章") first = c.id;
  }
  if (first.empty() || !app.studio().select(first)) return 1;
  app.frame().set_mode(StudioMode::body);
  QPlainTextEdit* plain = app.editor()->plain_editor();

  const std::pair<ThemeKind, const char*> themes[] = {
      {ThemeKind::paper, "paper"}, {ThemeKind::night, "night"}, {ThemeKind::sepia, "sepia"}, {ThemeKind::slate, "slate"}};
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const QString lang = en ? "en" : "zh";
    for (const auto& [kind, name] : themes) {
      app.shell().set_theme(kind);
      shoot(QString("editor-%1-%2").arg(name, lang));
    }
    app.shell().set_theme(ThemeKind::paper);

    app.editor()->move_caret_to_char(80);
    app.studio().enter_focus();
    QTextCursor middle = plain->textCursor();
    middle.setPosition(120);
    plain->setTextCursor(middle);
    shoot("editor-focus-" + lang);
    app.frame().exit_focus();

    // The right-click menu is a popup of its own: drawn onto the window where it opens.
    frame();
    QTextCursor pick = plain->textCursor();
    pick.setPosition(60);
    pick.setPosition(66, QTextCursor::KeepAnchor);
    plain->setTextCursor(pick);
    QMenu menu;
    fill_editor_menu(menu, *plain);
    menu.adjustSize();
    QPixmap picture = tsm_desktop_test::picture_of(window);
    {
      QPainter painter(&picture);
      const QPoint at = plain->viewport()->mapTo(&window, plain->cursorRect().bottomRight()) + QPoint(4, 4);
      painter.drawPixmap(at, menu.grab());
    }
    picture.save(out + "/editor-menu-" + lang + ".png");

    tsm_desktop_test::state_of(app.exports()).preview.body_preview_open = true;
    tsm_desktop_test::state_of(app.exports()).preview.front_matter_open = false;
    shoot("editor-preview-" + lang);
    app.exports().toggle_front_matter();
    shoot("editor-preview-open-" + lang);
    tsm_desktop_test::state_of(app.exports()).preview.body_preview_open = false;
    tsm_desktop_test::state_of(app.exports()).preview.front_matter_open = false;

    app.frame().open_overlay(palette::kInsertPalette);
    shoot("editor-palette-" + lang);
    app.frame().close_overlay();

    // The prose line height at both ends of its range, with the rule lines under the text.
    const ProseLayout prose = app.shell().look().prose;
    const bool rules = app.shell().look().show_rule_lines;
    tsm_desktop_test::state_of(app.shell()).look.show_rule_lines = true;
    for (const float multiple : {1.5f, 2.0f}) {
      tsm_desktop_test::state_of(app.shell()).look.prose.line_height = multiple;
      shoot(QString("editor-line-height-%1-%2").arg(static_cast<int>(multiple * 10)).arg(lang));
    }
    tsm_desktop_test::state_of(app.shell()).look.prose = prose;
    tsm_desktop_test::state_of(app.shell()).look.show_rule_lines = rules;

    // The header's history panel, and a rename in the header's title.
    app.timeline().toggle_history();
    shoot("editor-history-" + lang);
    app.timeline().toggle_history();
    app.cards().start_rename(first, true);
    shoot("editor-rename-" + lang);
    app.cards().cancel_rename();
  }
  return 0;
}
