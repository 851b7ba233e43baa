#pragma once
// The signed-in account as the companion reports it, and the status request behind the sign-in
// gate. The companion keeps the credentials; nothing here sees them.

#include <optional>
#include <string>
#include <string_view>

#include "common/strict_json.h"
#include "desktop/app/app_types.h"
#include "desktop/jobs/jobs.h"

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

// One step of a device sign-in, as the companion's `stage` lines tell it.
struct LoginEvent {
  enum class Kind { pending, done, error };
  Kind kind = Kind::error;
  // Pending: the code.
  LoginPending pending;
  // Done: the warning of a project merge that did not finish; none when absent, not a text or empty.
  std::optional<std::string> merge_warning;
  // Error: the companion's message; empty when absent or not a text.
  std::string message;
};

// The companion child of the sign-in under way. Its streams and its reaping belong to the job's
// reader thread; the window keeps the handle only to kill the child on a cancel.
struct LoginChild {
  jobs::JobHandle job;
};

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
  // Why the companion could not be started for the newest status request or sign-in, for the
  // author; none once a status request ran it.
  std::optional<i18n::Phrase> companion_problem;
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
  std::optional<i18n::Phrase> companion_problem;
};

// Reads an `auth status` answer: unknown unless `logged_in` is a JSON boolean; the account only
// when signed in and `email` is a text.
AuthOutcome read_auth(const tessomar_common::strict_json::Value& answer);

// Runs `tessomar --json auth status` (30 s limit) and reads its answer; any failure is unknown, and
// a companion that could not be started says why.
// Blocking: call off the UI thread.
AuthFetch fetch_auth();

// The event of one line of `auth login --device`: a JSON object whose `stage` is exactly "pending",
// "done" or "error"; nothing for any other line. A carriage return before the line's end is dropped.
std::optional<LoginEvent> parse_login_line(std::string_view line);

// Why a sign-in ended without a result, from its error stream: the last line that is not blank,
// trimmed, at most 200 characters; empty for no such line or a stream that is not UTF-8.
std::string crash_reason(std::string_view err);

// Whether the verification page may be handed to the browser: an https address with a host.
bool verification_address_ok(std::string_view address);

}  // namespace auth
}  // namespace tessomar_desktop
