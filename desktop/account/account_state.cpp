/*
 * Turns the companion's JSON answers into account values and derives the texts shown for an
 * account. A status request goes from fetch_auth through read_auth to an outcome, while a sign-in
 * arrives as separate lines, each read by parse_login_line into one event. Input that cannot be
 * understood becomes an empty or unknown value, not an error, and the caller decides what that
 * means. Nothing is kept between calls.
 */
#include "desktop/account/account_state.h"

#include <QString>

#include "common/answer_record.h"
#include "common/link_gate.h"
#include "common/word_table.h"
#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop {

namespace u8 = tessomar_common::utf8;
namespace sj = tessomar_common::strict_json;

// Takes the first that is not blank: the trimmed name, the e-mail up to its first "@", a
// translated stand-by text. A name of two spaces with an e-mail that has "mei" before the "@"
// gives "mei"; an e-mail that begins with "@" gives the stand-by text.
std::string AccountStatus::display_name() const {
  if (name) {
    std::string_view n = u8::trim(*name);
    if (!n.empty()) return std::string(n);
  }
  std::string_view local = email;
  if (auto at = local.find('@'); at != std::string_view::npos) local = local.substr(0, at);
  local = u8::trim(local);
  if (!local.empty()) return std::string(local);
  return std::string(i18n::tr("account.unnamed"));
}

// Built on display_name, so an account without a name gets the initial of its e-mail: "mei" gives
// "M".
std::string AccountStatus::avatar_initial() const {
  QString shown = QString::fromStdString(display_name());
  if (shown.isEmpty()) return "·";
  // One character may be two UTF-16 units; its upper case may be several characters (ß → SS).
  qsizetype first = shown.at(0).isHighSurrogate() && shown.size() > 1 ? 2 : 1;
  return shown.first(first).toUpper().toStdString();
}

namespace auth {

// Three outcomes must stay apart: unknown, when the record or its flag cannot be read; signed out;
// and signed in. Reading an unknown answer as signed out would make Account::apply drop the
// account.
AuthOutcome read_auth(const sj::Value& answer) {
  tessomar_common::Result<sj::Record> r = sj::answer_record(answer, "auth status", {"logged_in", "email", "name"});
  const std::optional<bool> logged = r ? sj::flag_if(*r, "logged_in") : std::nullopt;
  if (!logged) return {};
  if (!*logged) return {false, std::nullopt};
  std::optional<std::string> email = sj::text_if(*r, "email");
  // Signed in, but without a record to show; the account page then stays on its loading card.
  if (!email) return {true, std::nullopt};
  AccountStatus account{std::move(*email), std::nullopt};
  if (const std::optional<std::string> name = sj::text_if(*r, "name")) {
    std::string_view trimmed = u8::trim(*name);
    // A blank name is left out, so an account's name is either absent or has visible text.
    if (!trimmed.empty()) account.name = std::string(trimmed);
  }
  return {true, std::move(account)};
}

// Waits for the companion, with a limit of 30 seconds, so it belongs off the UI thread, where
// Account::refresh runs it.
AuthFetch fetch_auth() {
  auto answer = jobs::call({"--json", "auth", "status"}, {.limit = std::chrono::seconds(30)});
  if (!answer) {
    AuthFetch unknown;
    // Only a companion that never started is worth a sentence to the author; other failures, such
    // as a run past the limit, give just an unknown outcome.
    if (answer.error().kind == FailureKind::not_started) unknown.companion_problem = answer.error().shown();
    return unknown;
  }
  return AuthFetch{read_auth(answer.value()), std::nullopt};
}

namespace {

// The stages a sign-in line names.
constexpr std::pair<std::string_view, LoginEvent::Kind> kStages[] = {
    {"pending", LoginEvent::Kind::pending},
    {"done", LoginEvent::Kind::done},
    {"error", LoginEvent::Kind::error},
};

}  // namespace

// Gives nothing for a line that is not JSON, does not fit the record or names a stage outside the
// table.
std::optional<LoginEvent> parse_login_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  auto parsed = sj::parse(line);
  if (!parsed) return std::nullopt;
  tessomar_common::Result<sj::Record> r =
      sj::answer_record(*parsed, "sign-in line",
                        {"stage", "user_code", "verification_uri", "verification_uri_complete", "merge_warning", "message"});
  // Each step passes a failure on as an empty value, so a stage that is present proves that `r`
  // holds a record; the lambda below relies on this when it dereferences `r`.
  const std::optional<std::string> word = r ? sj::text_if(*r, "stage") : std::nullopt;
  const std::optional<LoginEvent::Kind> stage = word ? tessomar_common::value_of_word(kStages, *word) : std::nullopt;
  if (!stage) return std::nullopt;
  // A missing text becomes an empty one, so a pending event may carry an empty code or address.
  const auto text = [&r](std::string_view key) { return sj::text_if(*r, key).value_or(std::string()); };
  LoginEvent event;
  event.kind = *stage;
  switch (*stage) {
    case LoginEvent::Kind::pending:
      event.pending = {text("user_code"), text("verification_uri"), text("verification_uri_complete")};
      break;
    case LoginEvent::Kind::done:
      if (std::string warning = text("merge_warning"); !warning.empty()) event.merge_warning = std::move(warning);
      break;
    case LoginEvent::Kind::error:
      event.message = text("message");
      break;
  }
  return event;
}

// The last line that is not blank, cut to 200 characters: "a", "b" and an empty line give "b".
// Empty when there is no such line or the bytes are not valid UTF-8.
std::string crash_reason(std::string_view err) {
  if (!u8::is_valid(err)) return {};
  std::vector<std::string_view> lines = u8::lines(err);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string_view line = u8::trim(*it);
    if (!line.empty()) return std::string(u8::take_chars(line, 200));
  }
  return {};
}

// Both tests must pass: an http address is refused whatever the link gate says, and an https one
// still needs its consent.
bool verification_address_ok(std::string_view address) {
  return tessomar_common::link_gate::scheme_of(address) == "https" &&
         tessomar_common::link_gate::may_open(address, {});
}

}  // namespace auth
}  // namespace tessomar_desktop
