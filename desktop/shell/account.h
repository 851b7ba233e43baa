#pragma once
// The signed-in account as the companion reports it, and the status request behind the sign-in
// gate. The companion keeps the credentials; nothing here sees them.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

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

namespace auth {

// One status answer: signed in, signed out or unknown, and the account when one was given.
struct AuthOutcome {
  std::optional<bool> signed_in;
  std::optional<AccountStatus> account;
};

// Reads an `auth status` answer: unknown unless `logged_in` is a JSON boolean; the account only
// when signed in and `email` is a text.
AuthOutcome read_auth(const nlohmann::ordered_json& answer);

// Runs `tessomar --json auth status` (30 s limit) and reads its answer; any failure is unknown.
// Blocking: call off the UI thread.
AuthOutcome fetch_auth();

}  // namespace auth
}  // namespace tessomar_desktop
