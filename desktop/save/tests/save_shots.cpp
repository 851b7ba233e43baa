// Writes PNG pictures of the save road for a person to look at: the banner of a project folder
// gone while the author types, the conflict banner with the outside version's excerpt, and the
// failed state, in both languages. Not a test; run by hand:
//   save_shots <output folder>
// It runs offscreen on a temporary data root with a small project of its own.

#include <QTest>

#include "common/tests/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/views/root_view.h"
#include "project/project.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;
  const auto root = shots.env.tmp / "雨夜";
  if (!tessomar_project::Project::write_scaffold(root, "雨夜")) return 1;
  const auto card = root / "第一章.md";
  tsm_test::write_file(card, "# 第一章\n\n雨下了一整夜。她在窗前坐到天亮，把那封信读了三遍。\n");

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, std::nullopt, true);
  app.save().autosave_timer = [](int, std::function<void()>) {};
  auto shoot = [&](const QString& name) { tsm_desktop_test::settled_picture(window).save(out + "/" + name + ".png"); };
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  if (!app.studio().select(app.session().project()->list_cards().front().id)) return 1;

  // The project's folder gone while the author types (a drive pulled out): the banner's ways out.
  const auto away = shots.env.tmp / "away";
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    app.editor()->set_text(std::string("# \u7b2c\u4e00\u7ae0\n\n\u76d8\u62d4\u6389\u4ee5\u540e\u53c8\u5199\u4e86\u4e00\u53e5\u3002") +
                           (en ? "Then one more line.\n" : "\n"));
    app.save().on_editor_changed();
    std::filesystem::copy(root, away, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(root);
    app.save().autosave_notify();
    app.save().settle_background_save();
    shoot(QString("save-folder-gone-") + (en ? "en" : "zh"));
    std::filesystem::rename(away, root);
    app.save().retry_save();
    app.dismiss_toast();
  }

  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    // Another program rewrote the chapter while the author was typing.
    tsm_test::write_file(card, "# 第一章\n\n雨停了。另一台电脑上改过的开头，比这里的短。\n");
    app.editor()->set_text("# 第一章\n\n雨下了一整夜。她在窗前坐到天亮，把那封信读了三遍，又添了一句。\n");
    app.save().on_editor_changed();
    app.save().autosave_notify();
    app.save().settle_background_save();
    shoot(QString("save-conflict-") + (en ? "en" : "zh"));

    // The card file turned into a folder: it cannot be read, so the save fails with its reason.
    app.save().conflict_take_disk();
    std::filesystem::remove(card);
    std::filesystem::create_directories(card);
    app.editor()->set_text("# 第一章\n\n雨停了。另一台电脑上改过的开头，比这里的短。再写一句。\n");
    app.save().on_editor_changed();
    app.save().autosave_notify();
    app.save().settle_background_save();
    shoot(QString("save-failed-") + (en ? "en" : "zh"));
    std::filesystem::remove(card);
    tsm_test::write_file(card, "# 第一章\n\n雨停了。另一台电脑上改过的开头，比这里的短。\n");
    app.save().retry_save();
    app.dismiss_toast();
  }

  return 0;
}
