#pragma once
// The signed-in account as the companion reports it, and the status request behind the sign-in
// gate. The companion keeps the credentials; nothing here sees them.

#include <optional>
#include <string>

#include "common/strict_json.h"
#include "desktop/app/app_types.h"

namespace tessomar_desktop {

struct AccountStatus {
  std::string email;
  // Trimmed of surrounding white space; absent when missing, not a text, or empty once trimmed.
  std::optional<std::string> name;

  // The name; else the part of the address before its first "@" (the whole address without one),
  // trimmed; else the text of "account.unnamed".
  std::string display_name() const;
  // The first character of the display name in upper case by the full mapping (one to three
  // characters); "·" for an empty display name.
  std::string avatar_initial() const;
};

// The device code a sign-in waits on, as the companion reported it.
struct LoginPending {
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
};

// The streamed device sign-in child; what it holds comes with the sign-in flow.
struct LoginChild {};

// The account's part of the window state.
struct AccountState {
  bool signed_in = false;
  std::optional<AccountStatus> status;
  std::optional<LoginPending> login_pending;
  std::optional<LoginChild> login_child;
  Generation login_attempt = 0;
  // Only the answer to the newest status request is applied.
  Generation auth_generation = 0;
  bool login_running = false;
  // Why the companion could not be started on the newest answer, for the author; none once it ran.
  std::optional<std::string> companion_problem;
};

namespace auth {

// One status answer: signed in, signed out or unknown, and the account when one was given.
struct AuthOutcome {
  std::optional<bool> signed_in;
  std::optional<AccountStatus> account;
};

// What a status request learnt: the answer, and the runner's sentence for the author when the
// companion could not be started at all.
struct AuthFetch {
  AuthOutcome outcome;
  std::optional<std::string> companion_problem;
};

// Reads an `auth status` answer: unknown unless `logged_in` is a JSON boolean; the account only
// when signed in and `email` is a text.
AuthOutcome read_auth(const tessomar_common::strict_json::Value& answer);

// Runs `tessomar --json auth status` (30 s limit) and reads its answer; any failure is unknown, and
// a companion that could not be started says why.
// Blocking: call off the UI thread.
AuthFetch fetch_auth();

}  // namespace auth
}  // namespace tessomar_desktop
