#include "desktop/main/startup.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/fs.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/window_activation.h"
#include "desktop/keys/keys.h"
#include "desktop/library/library.h"
#include "desktop/main/command_line.h"
#include "desktop/main/start_check.h"
#include "desktop/look/font_register.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keymap.h"
#include "desktop/main/main_window.h"
#include "desktop/main/session_end.h"
#include "desktop/rooms/rooms.h"
#include "desktop/session/session.h"
#include "desktop/shell/open_urls.h"
#include "desktop/app/reliability.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/single_instance.h"
#include "desktop/shell/window_forward.h"
#include "desktop/tray/tray.h"
#include "desktop/update/update.h"
#include "desktop/look/theme.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace {

constexpr int kHandedOverPumpMs = 150;

std::vector<std::string>& held_platform_messages() {
  static std::vector<std::string> held;
  return held;
}

// While the GUI application is built, the platform layer's messages are held back: when it finds
// no display it ends the process with a list of plugins an author cannot act on, so the author
// reads one sentence of ours instead and the program exits with 1.
void hold_platform_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    std::cerr << i18n::tr("start.no_display") << std::endl;
    std::_Exit(1);
  }
  held_platform_messages().push_back(text.toStdString());
}

}  // namespace

bool english_from_pref(const std::optional<std::string>& value) { return value == "en"; }

int run_application(int argc, char** argv, PrefGet prefs) {
  // A write to a companion child that has gone must come back as an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // The launcher's activation token is for this launch's window alone: out of the environment
  // before anything starts a child, and used when the window (this one or the running one's)
  // comes forward.
  const std::string launch_token = ui::take_activation_token();
  // Help, the version and a refused option need no display and leave no trace: the language is
  // read without creating the data folder, and no GUI application exists yet.
  i18n::EN = english_from_pref(tessomar_workspace::pref_get_if_present("lang"));
  CommandLine command;
  {
    QCoreApplication reader(argc, argv);
    command = read_command_line(QCoreApplication::arguments());
  }
  if (command.action != CommandLine::Action::run) {
    (command.action == CommandLine::Action::refuse ? std::cerr : std::cout) << command.output << std::flush;
    return command.exit_code;
  }
  held_platform_messages().clear();
  const QtMessageHandler previous_handler = qInstallMessageHandler(hold_platform_message);
  QApplication qapp(argc, argv);
  qInstallMessageHandler(previous_handler);
  for (const std::string& line : held_platform_messages()) std::cerr << line << '\n';
  std::cerr << std::flush;
  i18n::EN = english_from_pref(prefs("lang"));
  QApplication::setQuitOnLastWindowClosed(false);
  end_with_the_session(qapp);

  std::vector<std::string> urls = args_as_urls(command.items);
  std::optional<std::string> socket = instance_socket_path();
  if (socket && forward_to_running(*socket, urls, launch_token)) return 0;
  std::unique_ptr<MainWindow> window;
  // Every launch handed over brings the window forward, also one without links or paths: the
  // author started the application and expects to see it, hidden behind the tray or not. The
  // launch's token lets the window take the focus on Wayland.
  InstanceServer server([&window](const std::vector<std::string>& items, const std::string& activation_token) {
    open_urls::install_handler(items);
    if (window) shell::bring_window_forward_with(window->app(), activation_token);
  });
  const bool sole_instance = socket && server.listen(*socket);
  open_urls::install_handler(urls);

  KeyDispatcher keys;
  QTimer::singleShot(0, &qapp, [&] {
    reliability::init(qapp);
    install_font_substitutions();
    theme::inject(theme::load(prefs), qapp);
    keys::install(keys, [&window]() -> keys::Keys* { return window ? &window->app().keys() : nullptr; });
    qapp.installEventFilter(&keys);
    std::string_view title = i18n::tr("brand.title");
    QString window_title = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    // The start task: the window opens once the start closure has returned.
    QTimer::singleShot(0, &qapp, [&, window_title] {
      window = std::make_unique<MainWindow>(window_title, prefs);
      window->app().session().expect_startup_open();
      // Read before anything can move the install: an exchange moves the running program's path.
      update::Update& updates = window->app().update();
      updates.remember_install_root(sole_instance);
      updates.instance_socket = [&server, socket](bool listen) {
        if (!listen) {
          server.close();
        } else if (socket) {
          server.listen(*socket);
        }
      };
      // Before the library is read: a damaged store set aside here gives the library its projects.
      std::optional<StartNotice> notice = check_data_root(tessomar_common::root());
      window->app().account().refresh();
      window->app().library().refresh();
      if (notice) {
        const std::string text = notice_text(*notice);
        std::cerr << text << '\n';
        window->app().flash_err(text);
      }
      ui::activate_window(*window, launch_token);
      // Asked for in the turn of the show, the open waited behind the window's first-ever paint
      // and held the turns the author meets first for longer than a frame.
      window->after_first_frame([&window] {
        window->app().session().startup_open();
        // After the reopening began, so the shell it reopens is never swept.
        window->app().rooms().sweep_join_shells();
        window->app().update().auto_update_check();
        window->app().tray().setup(tray::system_tray(), tray::system_hotkey());
        // Handed-over links and paths wait in their queue until this pump hands them on, tray or
        // no tray; it starts after the start-up open, so a link handed over still opens after it.
        auto* pump = new QTimer(window.get());
        QObject::connect(pump, &QTimer::timeout, window.get(), [&window] { window->app().session().drain_pending(); });
        pump->start(kHandedOverPumpMs);
        // The pump's first tick comes now: a card the launch was given is what the author waits
        // to type into, and a whole tick would pass before its open even began.
        window->app().session().drain_pending();
      });
    });
  });
  int status = QApplication::exec();
  window.reset();
  return status;
}

}  // namespace tessomar_desktop
