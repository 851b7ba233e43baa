// The account status on the window: asking the companion and applying its answer.

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::account {

void Account::refresh() {
  state_.auth_generation += 1;
  Generation gen = state_.auth_generation;
  app().run_in_background([] { return auth::fetch_auth(); },
                          [gen](App& app, auth::AuthOutcome outcome) { app.account().apply(gen, outcome); });
}

void Account::apply(Generation gen, const auth::AuthOutcome& outcome) {
  if (gen != state_.auth_generation) return;
  const bool was_signing_in = state_.login_running;
  if (!outcome.signed_in) {
    if (!was_signing_in) return;
    state_.login_running = false;
    app().flash_err(i18n::tr("account.login_unconfirmed"));
    app().notify();
    return;
  }
  const bool switched = *outcome.signed_in && !state_.signed_in;
  if (switched && profile_switched) profile_switched();
  if (*outcome.signed_in != state_.signed_in && signed_in_changed) signed_in_changed();
  state_.signed_in = *outcome.signed_in;
  state_.status = outcome.account;
  if (status_applied) status_applied();
  if (was_signing_in && !state_.signed_in) app().flash_err(i18n::tr("account.login_unconfirmed"));
  state_.login_running = false;
  app().notify();
}

void Account::start_device_login() {}

void Account::open_device_verification() {}

void Account::cancel_device_login() {
  state_.login_pending.reset();
  state_.login_running = false;
  state_.login_attempt += 1;
  app().notify();
}

void Account::screen_changed(Screen /*from*/, Screen to) {
  if (to == Screen::account) refresh();
}

}  // namespace tessomar_desktop::account
