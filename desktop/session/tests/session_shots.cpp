// Writes PNG pictures of opening a project for a person to look at: the studio while the guide is
// being opened, and just after it opened, in both languages. Not a test; run by hand:
//   session_shots <output folder>
// It runs offscreen on a temporary data root; the first start creates the guide there.

#include <QTest>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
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
  tsm_desktop_test::show_signed_in(window, std::nullopt, true);
  auto shoot = [&](const QString& name) { tsm_desktop_test::settled_picture(window).save(out + "/" + name + ".png"); };

  app.session().startup_open();
  app.shell().navigate(Screen::studio);
  shoot("studio-opening-zh");
  if (!QTest::qWaitFor([&] { return app.session().project() != nullptr; }, 30000)) return 1;
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    app.dismiss_toast();
    shoot(QString("studio-guide-") + (en ? "en" : "zh"));
  }
  return 0;
}
