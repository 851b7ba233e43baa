// Writes PNG pictures of the history panel for a person to look at: the "turn on" note of a book
// without a timeline, the moments of a card, the consent note, and a history refused behind a link
// with its retry, in both languages. Not a test;
// run by hand:
//   history_shots <output folder>
// It runs offscreen on a temporary data root with the stand-in companion's real timeline.

#include <QTest>

#include "desktop/account/account.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "desktop/timeline/timeline.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/tests/shots.h"
#include "desktop/timeline/timeline_answers.h"
#include "workspace/location.h"
#include "workspace/store.h"
#include "workspace/templates.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  auto book = tessomar_workspace::create_project_unique(tessomar_workspace::location::projects_dir(), "长夜行", "book");
  if (!book) return 1;
  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820));
  auto wait = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); };
  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + name + ".png"); };
  auto both_languages = [&](const QString& name) {
    for (bool en : {false, true}) {
      app.shell().set_lang(en);
      shoot(name + (en ? "-en" : "-zh"));
    }
  };

  app.session().open_project_async(book->string(), AfterOpen::studio());
  if (!wait([&] { return app.session().project() != nullptr && !app.session().state().opening_path; })) return 1;
  for (const Card& c : app.session().state().list) {
    if (c.kind == tessomar_project::NodeKind::file) {
      app.studio().select(c.id);
      break;
    }
  }
  app.timeline().toggle_history();
  if (!wait([&] { return app.timeline().state().on == false; })) return 1;
  both_languages("history-off");

  app.timeline().enable(false);
  if (!wait([&] { return app.timeline().state().on == true; })) return 1;
  const char* notes[] = {"开头写完", "", "第二场戏改了结尾"};
  for (int i = 0; i < 3; ++i) {
    app.editor()->replace_all_as_one_edit(app.save().text_to_save() + "\n又写了一段。\n");
    app.timeline().moment_note_input()->set_text(notes[i]);
    if (i == 1) {
      app.timeline().auto_checkpoint(CheckpointReason::before_ai_edit);
    } else {
      app.timeline().save_moment();
    }
    if (!wait([&] { return app.timeline().state().saving.empty(); })) return 1;
    QTest::qWait(300);
  }
  app.timeline().refresh();
  if (!wait([&] { return app.timeline().state().moments.size() >= 3; })) return 1;
  const auto answer = tessomar_common::strict_json::parse(
      "{\"skipped\":[{\"path\":\"素材/封面.psd\",\"reason\":\"too_large\",\"bytes\":24536678}]}");
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    tsm_desktop_test::state_of(app.timeline()).skipped = timeline::read_save(answer.value()).rows;
    shoot(QString("history-moments") + (en ? "-en" : "-zh"));
  }

  tsm_desktop_test::state_of(app.timeline()).needs_consent = true;
  both_languages("history-consent");

  tsm_desktop_test::state_of(app.timeline()).needs_consent = false;
  tsm_desktop_test::state_of(app.timeline()).refused = HistoryRefusal{".tessomar/history", HistoryRefusal::Why::link, std::nullopt};
  both_languages("history-refused");
  return 0;
}
