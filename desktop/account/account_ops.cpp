// The account status on the window: asking the companion and applying its answer.

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::account {

void Account::refresh() {
  state_.auth_generation += 1;
  Generation gen = state_.auth_generation;
  app().run_in_background([] { return auth::fetch_auth(); },
                          [gen](App& app, auth::AuthFetch fetched) {
                            app.account().apply(gen, fetched.outcome, std::move(fetched.companion_problem));
                          });
}

void Account::apply(Generation gen, const auth::AuthOutcome& outcome,
                    std::optional<i18n::Phrase> companion_problem) {
  if (gen != state_.auth_generation) return;
  const bool was_signing_in = state_.login_running;
  const bool problem_changed = state_.companion_problem != companion_problem;
  state_.companion_problem = std::move(companion_problem);
  if (!outcome.signed_in) {
    if (!was_signing_in) {
      if (problem_changed) app().notify();
      return;
    }
    state_.login_running = false;
    if (state_.companion_problem) {
      app().flash_err(state_.companion_problem->text());
    } else {
      app().flash_err(i18n::tr("account.login_unconfirmed"));
    }
    app().notify();
    return;
  }
  const bool switched = *outcome.signed_in && !state_.signed_in;
  const bool left = !*outcome.signed_in && state_.signed_in;
  if (switched) app().tell(&Feature::profile_switched);
  if (*outcome.signed_in != state_.signed_in) app().tell(&Feature::signed_in_changed);
  state_.signed_in = *outcome.signed_in;
  state_.status = outcome.account;
  // An expired session shows the sign-in page again; whoever signs in next must not find the
  // rooms, links and dialogs of the account before.
  if (left) app().tell(&Feature::account_left);
  status_applied.tell();
  if (was_signing_in && !state_.signed_in) app().flash_err(i18n::tr("account.login_unconfirmed"));
  state_.login_running = false;
  app().notify();
}

void Account::screen_changed(Screen /*from*/, Screen to) {
  if (to == Screen::account) refresh();
}

}  // namespace tessomar_desktop::account
