// Writes PNG pictures of the account's screens for a person to look at, in both languages: the
// sign-in page connecting (with its cancel), the sign-in page with a device code, the account page
// while loading, and the account page of a signed-in author with a sign-in running (its sign-out
// link dimmed) and without. Not a test; run by hand:
//   account_shots <output folder>

#include <QTest>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;
  MainWindow window(QString("Tessomar"), [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  App& app = window.app();
  window.resize(1240, 820);
  window.show();
  AccountState& s = tsm_desktop_test::state_of(app.account());
  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + name + ".png"); };
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const QString lang = en ? "en" : "zh";
    QTest::qWait(300);
    s = AccountState{};
    s.login_running = true;
    shoot("signin-connecting-" + lang);
    s.login_pending = LoginPending{"BCDF-GHJK", "https://login.tessomar.invalid/device",
                                   "https://login.tessomar.invalid/device?user_code=BCDF-GHJK"};
    shoot("signin-code-" + lang);
    s = AccountState{};
    s.signed_in = true;
    app.shell().show(Screen::account);
    shoot("account-loading-" + lang);
    // 林砚秋
    s.status = AccountStatus{"lin.yanqiu@example.org", "\xe6\x9e\x97\xe7\xa0\x9a\xe7\xa7\x8b"};
    shoot("account-page-" + lang);
    s.status = AccountStatus{"strasse@example.de", "\xc3\x9f" "trasse"};  // ßtrasse
    s.login_running = true;
    shoot("account-signing-in-" + lang);
    app.shell().show(Screen::home);
  }
  return 0;
}
