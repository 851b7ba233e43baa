/*
 * Runs the application from its command line to its exit status. The URLs among the arguments are
 * first offered to an instance already running, and if that one takes them the process ends with
 * 0. Otherwise it listens for later instances and enters the event loop, where one zero-delay
 * timer sets up diagnostics, language and theme and a second one builds the window.
 */
#include "desktop/app/startup.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <memory>

#include "desktop/app/app.h"
#include "desktop/look/font_register.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keymap.h"
#include "desktop/app/main_window.h"
#include "desktop/shell/open_urls.h"
#include "desktop/app/reliability.h"
#include "desktop/shell/single_instance.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

bool english_from_pref(const std::optional<std::string>& value) { return value == "en"; }

int run_application(int argc, char** argv, PrefGet prefs) {
  // A write to a companion child that has gone must come back as an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication qapp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  // Leaves out the program name; with argc 0 the range is simply empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> urls = args_as_urls(args);
  std::optional<std::string> socket = instance_socket_path();
  if (socket && forward_to_running(*socket, urls)) return 0;
  InstanceServer server([](const std::vector<std::string>& items) { open_urls::install_handler(items); });
  if (socket) server.listen(*socket);
  open_urls::install_handler(urls);

  std::unique_ptr<MainWindow> window;
  KeyDispatcher keys;
  // Both closures use this function's locals by reference, which holds because they run inside
  // exec() below.
  QTimer::singleShot(0, &qapp, [&] {
    reliability::init(qapp);
    i18n::EN = english_from_pref(prefs("lang"));
    install_font_substitutions();
    theme::inject(theme::load(prefs), qapp);
    qapp.installEventFilter(&keys);
    std::string_view title = i18n::tr("brand.title");
    QString window_title = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    // The start task: the window opens once the start closure has returned.
    QTimer::singleShot(0, &qapp, [&, window_title] {
      window = std::make_unique<MainWindow>(window_title, prefs);
      window->app().refresh_auth();
      window->show();
      window->raise();
      window->activateWindow();
    });
  });
  int status = QApplication::exec();
  // Destroys the window while the key dispatcher still exists; left to scope exit, keys, declared
  // later, would go first.
  window.reset();
  return status;
}

}  // namespace tessomar_desktop
