#include "desktop/account/account_state.h"

#include <QString>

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

}  // namespace auth
}  // namespace tessomar_desktop
