// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// The account's stages.
const tessomar_desktop::AccountState& account_of(ReachWindow& w) { return w.app.account().state(); }
void signed_out_gate(ReachWindow& w) {
  tsm_desktop_test::state_of(w.app.account()).signed_in = false;
  w.settle();
}
// A sign-in whose companion never reports a code.
void connecting_for_good(ReachWindow& w) {
  const fs::path file = w.env.tmp / "login-script.json";
  tsm_test::write_file(file, R"([{"match":["--json","auth","login","--device"],"hang":true}])");
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  signed_out_gate(w);
  w.app.account().start_device_login();
  w.settle();
}
void code_waiting(ReachWindow& w) {
  signed_out_gate(w);
  w.app.account().start_device_login();
  ASSERT_TRUE(QTest::qWaitFor([&] { return account_of(w).login_pending.has_value(); }, 60000));
  w.settle();
}
void on_account_page(ReachWindow& w) {
  w.app.shell().show(tessomar_desktop::Screen::account);
  tsm_desktop_test::state_of(w.app.account()).status = tessomar_desktop::AccountStatus{"a@b.example", "Amy"};
  w.settle();
}

}  // namespace

std::vector<Row> account_rows() {
  return {
      // The account: the sign-in page, the device code, the account page and signing out.
      {"open the account page", card_in_editor, {.click = "nav-account"},
       [](ReachWindow& w) { return w.app.shell().state().screen == tessomar_desktop::Screen::account && w.shown("account"); }},
      {"start signing in with a device code", signed_out_gate, {.click = "login-start"},
       [](ReachWindow& w) { return w.started && QTest::qWaitFor([&] { return account_of(w).login_pending.has_value(); }, 60000); }},
      {"cancel signing in while connecting", connecting_for_good, {.click = "login-cancel"},
       [](ReachWindow& w) { return !account_of(w).login_running && !account_of(w).login_child; }},
      {"cancel the device code", code_waiting, {.click = "login-cancel"},
       [](ReachWindow& w) { return !account_of(w).login_running && !account_of(w).login_pending; }},
      {"open the verification page", code_waiting, {.click = "login-open-browser"},
       [](ReachWindow& w) { return w.opened(account_of(w).login_pending->verification_uri_complete); }},
      {"sign out", on_account_page, {.click = "account-logout"},
       [](ReachWindow& w) { return !account_of(w).signed_in && w.shown("login-page"); }},
  };
}

}  // namespace tsm_reach
