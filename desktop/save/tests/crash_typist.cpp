// An author at the main window, for the crash tests and the crash benchmark, which kill this
// process with SIGKILL and start it again. It opens the project in the studio, answers an offer of
// recovered words as told, puts the caret after the card's last word and types characters of a fixed
// Chinese and English text, one key event at a time through the application's own event path.
//
//   crash_typist --project DIR --card TITLE --base WORDS [--every MS] [--keys N]
//                [--then hold-journal|hold-saved|exit] [--answer take|keep|both]
//
// The card holds WORDS and then the first K characters of the typed text (`typed_char`); the
// typist types on from character K, a key every MS milliseconds (0: as fast as the event loop
// turns), N of them or until killed. Standard output, one line each, flushed:
//   offers N          offers shown once the project opened
//   ready K           the caret is after the card's last word; typing starts
//   key I NS          character I was typed (steady clock, nanoseconds)
//   held              (after N keys) the moment chosen by --then has been reached
// --then hold-journal: the save's timers never fire; the typed text is posted to the journal and
//   written, then the process waits to be killed. hold-typed: the save's timers never fire and
//   nothing is journaled; the event loop runs on, so a SIGTERM or SIGHUP ends it the way a session's
//   end does. hold-saved: the text is saved to the card and its
//   journal cleared, then it waits. hold-asked: Ctrl+S is pressed and the journal written, then it
//   waits, its write perhaps still running. exit: it quits.
// The data root, home and runtime folder come from the environment.

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/main/session_end.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/save/save.h"
#include "desktop/save/tests/typed_text.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/timeline.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "workspace/store.h"

namespace {

using namespace tessomar_desktop;

struct Options {
  std::string project;
  std::string card;
  std::string base;
  int every_ms = 0;
  std::optional<std::size_t> keys;
  std::string then = "exit";
  std::string answer = "take";
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "crash_typist: %s\n", why.c_str());
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--project") {
      o.project = value;
    } else if (key == "--card") {
      o.card = value;
    } else if (key == "--base") {
      o.base = value;
    } else if (key == "--every") {
      o.every_ms = std::stoi(value);
    } else if (key == "--keys") {
      o.keys = std::stoul(value);
    } else if (key == "--then") {
      o.then = value;
    } else if (key == "--answer") {
      o.answer = value;
    } else {
      fail("unknown option " + std::string(key));
    }
  }
  if (o.project.empty() || o.card.empty()) fail("--project and --card are needed");
  return o;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void wait_to_be_killed() {
  say("held");
  for (;;) ::pause();
}

void type_one(QWidget* target, std::string_view character) {
  const QString text = QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size()));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  const Options o = parse(argc, argv);
  QApplication qt(argc, argv);
  end_with_the_session(qt);
  MainWindow window(QString("Tessomar"), [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  App& app = window.app();
  std::vector<std::function<void()>> held_timers;
  if (o.then == "hold-journal" || o.then == "hold-typed") {
    app.save().autosave_timer = [&held_timers](int, std::function<void()> fire) { held_timers.push_back(std::move(fire)); };
  }
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  window.resize(1240, 820);
  window.show();
  app.session().open_project_async(o.project, AfterOpen::studio());
  if (!QTest::qWaitFor([&] { return !app.session().state().opening_path && app.session().project(); }, 120000)) fail("the project did not open");
  window.root().pass(app);
  QApplication::processEvents();
  say("offers " + std::to_string(app.save().state().recovery_offers.size()));
  const char* answer_id = o.answer == "keep" ? "recovery-keep-card" : o.answer == "both" ? "recovery-keep-both" : "recovery-take-journal";
  while (!app.save().state().recovery_offers.empty()) {
    window.root().pass(app);
    auto* button = window.findChild<QWidget*>(answer_id);
    if (button == nullptr || !button->isVisible()) fail("the offer has no visible answer");
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::string id;
  for (const auto& card : app.session().state().list) {
    if (card.title == o.card) id = card.id;
  }
  if (id.empty() || !app.studio().select(id)) fail("no card " + o.card);
  window.root().pass(app);
  QApplication::processEvents();
  QPlainTextEdit* editor = app.editor()->plain_editor();
  editor->setFocus(Qt::OtherFocusReason);
  // Typing goes on where the words end, before the line break the stored form ends with.
  const QString text = editor->toPlainText();
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  QTextCursor caret = editor->textCursor();
  caret.setPosition(static_cast<int>(end));
  editor->setTextCursor(caret);
  const std::optional<std::size_t> from = tsm_crash::typed_in(text.toStdString(), o.base);
  if (!from) fail("the card is not its first words and what was typed");
  say("ready " + std::to_string(*from));

  std::size_t typed = 0;
  QTimer keys;
  keys.setTimerType(Qt::PreciseTimer);
  QObject::connect(&keys, &QTimer::timeout, [&] {
    if (o.keys && typed == *o.keys) {
      keys.stop();
      if (o.then == "hold-journal") {
        app.save().post_to_journal();
        app.save().state().journal->flush();
        wait_to_be_killed();
      }
      if (o.then == "hold-typed") {
        say("held");
        return;
      }
      if (o.then == "hold-asked") {
        // Ctrl+S, then the kill while its write may still be running: its text is in the journal
        // (posted as the save took it) and, once the write landed, in the card.
        app.timeline().save_moment();
        app.save().state().journal->flush();
        wait_to_be_killed();
      }
      if (o.then == "hold-saved") {
        app.save().autosave_notify();
        app.save().settle_background_save();
        if (app.save().state().journal) app.save().state().journal->flush();
        wait_to_be_killed();
      }
      QApplication::quit();
      return;
    }
    const std::size_t index = *from + typed;
    type_one(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : editor,
             tsm_crash::typed_char(index));
    ++typed;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    say("key " + std::to_string(index) + " " + std::to_string(ns));
  });
  keys.start(o.every_ms);
  return QApplication::exec();
}
