#include "desktop/main/session_end.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>

#include "desktop/app/app.h"
#include "desktop/app/globals.h"
#include "desktop/cards/cards.h"
#include "desktop/main/quit_gate.h"
#include "desktop/save/save.h"
#include "desktop/tray/tray.h"
#include "platform/fd.h"

namespace tessomar_desktop {

namespace {

// The write end is all the handler touches: write(2) is safe in a signal handler, Qt is not.
int g_signal_write = -1;

void note_signal(int signo) {
  const int saved = errno;
  const char byte = static_cast<char>(signo);
  (void)!::write(g_signal_write, &byte, 1);
  errno = saved;
}

void end_from_signal() {
  static bool ending = false;
  // A second signal while the gate waits changes nothing: the gate's own bound ends the wait.
  if (ending) return;
  ending = true;
  App* app = globals().app_ref.data();
  if (app == nullptr) {
    QCoreApplication::quit();
    return;
  }
  // Keys the window system has already handed over are the author's last words: read them first.
  QCoreApplication::processEvents();
  end_session(*app, true);
}

}  // namespace

void end_session(App& app, bool quit) {
  app.cards().remember_editor_caret();
  // A save refused (the file changed on the disk, the folder moves) leaves the text where the next
  // start finds it, so the end never waits on an answer the author cannot give now.
  if (!app.save_editor()) app.save().post_to_journal();
  app.tray().keep_unfiled_for_end(quit);
  if (!quit) return;
  if (hold_quit_once(app)) return;  // the gate quits by itself once the step was reaped
  quit_application();
}

void end_with_the_session(QApplication& qapp) {
  static std::optional<platform::Pipe> pipe = platform::make_pipe(O_CLOEXEC | O_NONBLOCK);
  if (!pipe) return;
  g_signal_write = pipe->write.get();
  auto* notifier = new QSocketNotifier(pipe->read.get(), QSocketNotifier::Read, &qapp);
  QObject::connect(notifier, &QSocketNotifier::activated, &qapp, [] {
    char bytes[16];
    while (::read(pipe->read.get(), bytes, sizeof bytes) > 0) {
    }
    end_from_signal();
  });
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  QObject::connect(&qapp, &QGuiApplication::commitDataRequest, &qapp, [](QSessionManager&) {
    if (App* app = globals().app_ref.data()) end_session(*app, false);
  });
}

}  // namespace tessomar_desktop
