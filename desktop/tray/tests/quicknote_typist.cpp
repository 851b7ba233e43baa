// An author at the quick-write window, for the test that ends a session while a note is typed and
// not filed. It builds the main window signed in, sets the tray up without a tray host (the main
// window's close button then quits, as on a desktop without one) and says what the quick-write
// window offers back; then it types a note and does what --then says.
//
//   quicknote_typist --then show|hold|close-main [--text HEX]
//
// Standard output, one line each, flushed:
//   offered HEX       the quick-write window's text after the start (empty: no window shown)
//   held              the note was typed; the event loop runs on, so a SIGTERM or SIGHUP ends it
//                     the way a session's end does
// --then show: quits after the first line. hold: types the note, says "held" and waits for the
// signal. close-main: types the note, then closes the main window; the process ends by itself.
// The data root, home and runtime folder come from the environment.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/ident.h"
#include "common/utf8.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/main/main_window.h"
#include "desktop/main/session_end.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/tests/state_access.h"
#include "desktop/tray/tray.h"
#include "desktop/views/root_view.h"
#include "workspace/store.h"

namespace {

using namespace tessomar_desktop;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "quicknote_typist: %s\n", why.c_str());
  std::exit(2);
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string hex(std::string_view bytes) {
  return tessomar_common::hex_of(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string unhex(std::string_view digits) {
  std::string out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// One key per character, a line break by the Return key, through the application's event path.
void type_note(QWidget* target, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t from = at;
    tessomar_common::utf8::next(text, at);
    const std::string_view one(text.data() + from, at - from);
    const bool line_break = one == "\n";
    const QString typed = line_break ? QString("\r") : QString::fromUtf8(one.data(), static_cast<qsizetype>(one.size()));
    QKeyEvent press(QEvent::KeyPress, line_break ? Qt::Key_Return : Qt::Key_unknown, Qt::NoModifier, typed);
    QKeyEvent release(QEvent::KeyRelease, line_break ? Qt::Key_Return : Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  std::string then;
  std::string text;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    if (key == "--then") {
      then = argv[i + 1];
    } else if (key == "--text") {
      text = unhex(argv[i + 1]);
    } else {
      fail("unknown option " + std::string(key));
    }
  }
  QApplication qt(argc, argv);
  end_with_the_session(qt);
  MainWindow window(QString("Tessomar"), [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  window.resize(1240, 820);
  window.show();
  app.tray().setup(nullptr, nullptr);
  window.root().pass(app);
  QApplication::processEvents();
  auto* input = window.findChild<TextInput*>("quicknote-input");
  if (input == nullptr) fail("no quick-write window");
  say("offered " + (app.tray().state().quick.open ? hex(input->text()) : std::string()));
  if (then == "show") return 0;

  if (!app.tray().state().quick.open) app.tray().open_quick_note();
  window.root().pass(app);
  QApplication::processEvents();
  input->set_text("");
  type_note(input->editor_widget(), text);
  if (input->text() != text) fail("the window holds other text than was typed: " + hex(input->text()));
  if (then == "hold") {
    say("held");
  } else if (then == "close-main") {
    QTimer::singleShot(0, &window, [&window] { window.close(); });
  } else {
    fail("unknown --then " + then);
  }
  return QApplication::exec();
}
