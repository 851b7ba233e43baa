// Signing out: the companion's `auth logout`, then everything bound to the account is reset.

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::account {

void Account::logout_account() {
  if (state_.login_running) return;
  if (!app().save_editor()) return;
  // A status answer still in flight would undo the sign-out.
  state_.auth_generation += 1;
  app().run_in_background(
      [] { return jobs::capture({"auth", "logout"}, {.limit = std::chrono::seconds(30)}).ok(); },
      [this](App& a, bool done) {
        if (!done) {
          a.flash_err(i18n::tr("account.logout_failed"));
        } else {
          leave_account();
          a.flash(i18n::tr("account.logout_success"));
        }
        logout_answered.tell();
        a.notify();
      });
}

void Account::leave_account() {
  state_.status.reset();
  state_.signed_in = false;
  app().shell().show(Screen::home);
  app().tell(&Feature::signed_in_changed);
  app().tell(&Feature::account_left);
  app().tell(&Feature::signed_out);
}

}  // namespace tessomar_desktop::account
