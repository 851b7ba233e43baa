#include "desktop/account/account_state.h"

#include <QString>

#include "common/link_gate.h"
#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop {

namespace u8 = tessomar_common::utf8;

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

std::string AccountStatus::avatar_initial() const {
  QString shown = QString::fromStdString(display_name());
  if (shown.isEmpty()) return "·";
  // One character may be two UTF-16 units; its upper case may be several characters (ß → SS).
  qsizetype first = shown.at(0).isHighSurrogate() && shown.size() > 1 ? 2 : 1;
  return shown.first(first).toUpper().toStdString();
}

namespace auth {

AuthOutcome read_auth(const tessomar_common::strict_json::Value& answer) {
  using tessomar_common::strict_json::Kind;
  if (answer.kind != Kind::object) return {};
  const auto* logged = answer.find("logged_in");
  if (logged == nullptr || logged->kind != Kind::boolean) return {};
  if (!logged->boolean) return {false, std::nullopt};
  const auto* email = answer.find("email");
  if (email == nullptr || !email->is_string()) return {true, std::nullopt};
  AccountStatus account{email->text, std::nullopt};
  if (const auto* name = answer.find("name"); name != nullptr && name->is_string()) {
    std::string_view trimmed = u8::trim(name->text);
    if (!trimmed.empty()) account.name = std::string(trimmed);
  }
  return {true, std::move(account)};
}

AuthFetch fetch_auth() {
  auto answer = jobs::run_json_coded_in3({"--json", "auth", "status"}, std::nullopt, std::chrono::seconds(30),
                                         false, false);
  if (!answer) {
    AuthFetch unknown;
    if (answer.error().kind == jobs::FailureKind::not_started) unknown.companion_problem = answer.error().message;
    return unknown;
  }
  return AuthFetch{read_auth(answer.value()), std::nullopt};
}

namespace {

std::string text_or_empty(const tessomar_common::strict_json::Value& line, std::string_view key) {
  const auto* v = line.find(key);
  return v != nullptr && v->is_string() ? v->text : std::string();
}

}  // namespace

std::optional<LoginEvent> parse_login_line(std::string_view line) {
  using tessomar_common::strict_json::Kind;
  if (line.ends_with('\r')) line.remove_suffix(1);
  auto parsed = tessomar_common::strict_json::parse(line);
  if (!parsed || parsed->kind != Kind::object) return std::nullopt;
  const auto* stage = parsed->find("stage");
  if (stage == nullptr || !stage->is_string()) return std::nullopt;
  LoginEvent event;
  if (stage->text == "pending") {
    event.kind = LoginEvent::Kind::pending;
    event.pending = {text_or_empty(*parsed, "user_code"), text_or_empty(*parsed, "verification_uri"),
                     text_or_empty(*parsed, "verification_uri_complete")};
  } else if (stage->text == "done") {
    event.kind = LoginEvent::Kind::done;
    std::string warning = text_or_empty(*parsed, "merge_warning");
    if (!warning.empty()) event.merge_warning = std::move(warning);
  } else if (stage->text == "error") {
    event.kind = LoginEvent::Kind::error;
    event.message = text_or_empty(*parsed, "message");
  } else {
    return std::nullopt;
  }
  return event;
}

std::string crash_reason(std::string_view err) {
  if (!u8::is_valid(err)) return {};
  std::vector<std::string_view> lines = u8::lines(err);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string_view line = u8::trim(*it);
    if (!line.empty()) return std::string(u8::take_chars(line, 200));
  }
  return {};
}

bool verification_address_ok(std::string_view address) {
  return tessomar_common::link_gate::scheme_of(address) == "https" &&
         tessomar_common::link_gate::may_open(address, {});
}

}  // namespace auth
}  // namespace tessomar_desktop
