// Writes PNG pictures of the typesetting section of the settings page and of the style dialogs for
// a person to look at, in both languages at the large and the smallest window size: the font pack missing, downloading and complete, a
// style list that could not be read, the deletion asked, the text-font row with its menu and its
// hint, and the three dialogs mid-way. Not a test; run by hand:
//   paper_shots <output folder>
// It runs offscreen on a temporary data root.

#include <QScrollArea>
#include <QTest>

#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/views/root_view.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 900));
  app.shell().navigate(Screen::settings);
  app.settings().pick_category(SettingsCategory::look);
  app.exports().pick_pdf_template("warm");
  auto paper = [&]() -> PaperState& { return tsm_desktop_test::state_of(app.settings()).paper; };
  // The page asks the companion for both lists; their answers must land before the pictures set
  // the lists of their own, or they would replace them.
  const PaperState& listed = app.settings().state().paper;
  if (!QTest::qWaitFor([&] { return listed.style_list && listed.font_list; }, 60000)) return 1;
  auto fonts = [](int installed) {
    std::vector<FontRow> rows{{"lxgw-wenkai", "\u971e\u9e5c\u6587\u6977", "LXGW WenKai", "\u6977\u4f53", false},
                              {"noto-serif-cjk", "\u601d\u6e90\u5b8b\u4f53", "Noto Serif CJK SC", "\u5b8b\u4f53", false},
                              {"noto-sans-cjk", "\u601d\u6e90\u9ed1\u4f53", "Noto Sans CJK SC", "\u9ed1\u4f53", false}};
    for (int i = 0; i < installed; ++i) rows[static_cast<std::size_t>(i)].installed = true;
    return Fallible<std::vector<FontRow>>{rows};
  };
  for (const QSize size : {QSize(1240, 820), QSize(720, 480)}) {
    window.resize(size);
    for (bool en : {false, true}) {
      i18n::EN = en;
      const QString tag = QString(en ? "en-" : "zh-") + (size.width() < 1000 ? "small-" : "");
      // Scrolls the page so the element `id` shows with room below it.
      auto scroll_to = [&](const char* id) {
        window.root().pass(app);
        QWidget* target = window.findChild<QWidget*>(id);
        if (target == nullptr) return;
        for (QWidget* up = target->parentWidget(); up != nullptr; up = up->parentWidget()) {
          if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(target, 0, 160);
            break;
          }
        }
      };
      auto shoot = [&](const QString& name) {
        // The section ends the look category: scroll it into view once the category is laid out.
        tsm_desktop_test::settled_picture(window);
        scroll_to(window.findChild<QWidget*>("font-pack-why") ? "font-pack-why" : "tmpl-pick");
        app.dismiss_toast();
        tsm_desktop_test::settled_picture(window).save(out + "/" + tag + name + ".png");
      };
      paper().style_list = Fallible<std::vector<StyleRow>>{std::vector<StyleRow>{{"warm", en ? "Warm scholar" : "\u6696\u8c03\u4e66\u5377", "", std::nullopt}}};
      paper().font_list = fonts(1);
      shoot("typeset-missing");
      paper().font_list = fonts(0);
      shoot("typeset-none");
      paper().font_list = fonts(2);
      paper().font_downloading = std::string(kWholePackMarker);
      paper().pending_delete = "warm";
      shoot("typeset-downloading");
      paper().font_downloading.reset();
      paper().pending_delete.reset();
      paper().font_list = fonts(3);
      paper().style_list = Fallible<std::vector<StyleRow>>{Failure::of(FailureKind::unreadable, "\u8bfb\u4e0d\u61c2\u6837\u5f0f\u5217\u8868")};
      shoot("typeset-done-list-failed");
      paper().font_list = Fallible<std::vector<FontRow>>{Failure::of(FailureKind::timed_out, "companion timed out after 20 s")};
      paper().style_list.reset();
      shoot("typeset-loading-fonts-failed");

      // The text-font row over the writing choices, its menu open, one font chosen.
      paper().font_list = fonts(2);
      (void)tessomar_workspace::pref_set("prose_font", "LXGW WenKai");
      tsm_desktop_test::settled_picture(window);
      scroll_to("prose-font-pick");
      tsm_desktop_test::settled_picture(window);
      if (QWidget* pick = window.findChild<QWidget*>("prose-font-pick")) {
        const QPoint at = pick->mapTo(pick->window(), QPoint(0, pick->height() / 2));
        app.shell().open_prose_font_menu(static_cast<float>(at.x()), static_cast<float>(at.y()));
      }
      app.dismiss_toast();
      tsm_desktop_test::settled_picture(window).save(out + "/" + tag + "text-font-menu.png");
      app.shell().dismiss_menu();
      paper().font_list = Fallible<std::vector<FontRow>>{Failure::of(FailureKind::timed_out, "companion timed out after 20 s")};
      (void)tessomar_workspace::pref_set("prose_font", "");
      tsm_desktop_test::settled_picture(window);
      scroll_to("prose-font-pick");
      app.dismiss_toast();
      tsm_desktop_test::settled_picture(window).save(out + "/" + tag + "text-font-unknown.png");

      paper().new_style = NewStyleDialog{{i18n::Phrase(en ? "Key and style rules are both required." : "\u6807\u8bc6\u4e0e\u6837\u5f0f\u5185\u5bb9\u90fd\u8981\u586b\u3002"), false}};
      app.settings().style_key_input()->set_text("warm-scholar");
      app.settings().style_name_input()->set_text(en ? "Warm scholar" : "\u6696\u8c03\u4e66\u5377");
      app.settings().style_rules_input()->set_text("#set text(font: \"LXGW WenKai\", size: 11pt)\n#show heading: set text(fill: rgb(\"#a33\"))\n");
      shoot("new-style");
      paper().new_style.reset();
      paper().ai_style = AiStyleDialog{std::nullopt, std::string("book"), false};
      app.settings().ai_style_input()->set_text(en ? "Warmer, bookish, titles in vermilion" : "\u6696\u4e00\u70b9\u7684\u4e66\u5377\u6c14\uff0c\u6807\u9898\u6731\u7802\u8272");
      shoot("ai-style");
      paper().ai_style->running = true;
      shoot("ai-style-running");
      paper().ai_style = AiStyleDialog{Failure::of(FailureKind::failed, "boom\nSent to local:qwen \u00b7 1,234 tokens this run"), std::nullopt, false};
      shoot("ai-style-failed");
      paper().ai_style.reset();
      paper().style_list = Fallible<std::vector<StyleRow>>{std::vector<StyleRow>{{"warm", en ? "Warm scholar" : "\u6696\u8c03\u4e66\u5377", "", std::nullopt}}};
      paper().edit_style = EditStyleDialog{{}, "warm", std::nullopt};
      app.settings().edit_style_name_input()->set_text(en ? "Warm scholar" : "\u6696\u8c03\u4e66\u5377");
      app.settings().edit_style_rules_input()->set_text("#set text(font: \"LXGW WenKai\", size: 11pt)\n#show heading: set text(fill: rgb(\"#a33\"))\n");
      shoot("edit-style");
      paper().edit_style->error = i18n::Phrase(std::string(en ? "The style rules are required." : "\u6837\u5f0f\u5185\u5bb9\u8981\u586b\u3002"));
      shoot("edit-style-failed");
      paper().edit_style.reset();
    }
  }
  return 0;
}
