// Writes PNG pictures of the window shell for a person to look at: every screen, the sign-in page
// and a toast, in both languages and two themes. Not a test; run by hand:
//   shell_shots <output folder>
// It runs offscreen on a temporary data root.

#include <QTest>

#include <string>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/look/theme.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), [](std::string_view) { return std::optional<std::string>(); });
  App& app = window.app();
  window.show();
  const char* screens[] = {"home", "projects", "studio", "chat", "trash", "settings", "account"};
  for (ThemeKind kind : {ThemeKind::paper, ThemeKind::night}) {
    theme::inject(kind, shots.app);
    tsm_desktop_test::state_of(app.shell()).look.theme = kind;
    for (bool en : {false, true}) {
      i18n::EN = en;
      app.relabel_for_language();
      const QString tag = QString::fromUtf8(theme::stored_name(kind).data()) + (en ? "-en" : "-zh");
      auto shoot = [&](const QString& name) {
        tsm_desktop_test::settled_picture(window).save(out + "/" + tag + "-" + name + ".png");
      };
      tsm_desktop_test::state_of(app.account()).signed_in = false;
      tsm_desktop_test::state_of(app.account()).status.reset();
      app.dismiss_toast();
      shoot("signin");
      tsm_desktop_test::state_of(app.account()).login_pending =
          LoginPending{"WXYZ-2345", "https://example.org/device", "https://example.org/device?c=1"};
      shoot("signin-code");
      tsm_desktop_test::state_of(app.account()).login_pending.reset();
      tsm_desktop_test::state_of(app.account()).signed_in = true;
      tsm_desktop_test::state_of(app.account()).status = AccountStatus{"amy@example.org", "Amy"};
      for (int s = 0; s < 7; ++s) {
        app.shell().show(static_cast<Screen>(s));
        shoot(screens[s]);
      }
      app.shell().show(Screen::home);
      app.flash_err(i18n::tr("toast.reveal_failed"));
      tsm_desktop_test::toast_of(app).undo_offer = [] {};
      shoot("toast-error");
    }
  }
  return 0;
}
