// The account status on the window: asking the companion and applying its answer.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/save/stats.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"

namespace tessomar_desktop {

void App::refresh_auth() {
  account.auth_generation += 1;
  Generation gen = account.auth_generation;
  run_in_background([] { return auth::fetch_auth(); },
                    [gen](App& app, auth::AuthOutcome outcome) { app.apply_auth(gen, outcome); });
}

void App::apply_auth(Generation gen, const auth::AuthOutcome& outcome) {
  if (gen != account.auth_generation) return;
  const bool was_signing_in = account.login_running;
  if (!outcome.signed_in) {
    // An unknown answer never signs the author out; it only ends a sign-in that waited on it.
    if (!was_signing_in) return;
    account.login_running = false;
    flash_err(i18n::tr("account.login_unconfirmed"));
    notify();
    return;
  }
  // A sign-in since the last answer switched the profile: its library and its project come back.
  const bool switched = *outcome.signed_in && !account.signed_in;
  if (switched) {
    library().forget();
    library().refresh();
    session().restore_profile_project();
  }
  // Signing in or out changes whose words today are shown.
  if (*outcome.signed_in != account.signed_in) stats::invalidate();
  account.signed_in = *outcome.signed_in;
  account.status = outcome.account;
  settings().clear_embed_download_error();
  if (was_signing_in && !account.signed_in) flash_err(i18n::tr("account.login_unconfirmed"));
  account.login_running = false;
  notify();
}

}  // namespace tessomar_desktop
