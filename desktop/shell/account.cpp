/*
 * Turns the companion's JSON status answer into an account and works out the name and initial to
 * show for it. fetch_auth runs the command and hands a successful answer to read_auth, which tests
 * each field's type before reading it, so an answer of the wrong shape becomes an unknown outcome
 * instead of an exception. avatar_initial builds on display_name and so follows the same
 * fallbacks.
 */
#include "desktop/shell/account.h"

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
  // For "ana@host", at is 3 and "ana" is kept; "@host" leaves nothing, so the translated text is
  // used.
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

AuthOutcome read_auth(const nlohmann::ordered_json& answer) {
  if (!answer.is_object()) return {};
  auto logged = answer.find("logged_in");
  if (logged == answer.end() || !logged->is_boolean()) return {};
  if (!logged->get<bool>()) return {false, std::nullopt};
  auto email = answer.find("email");
  if (email == answer.end() || !email->is_string()) return {true, std::nullopt};
  AccountStatus account{email->get<std::string>(), std::nullopt};
  if (auto name = answer.find("name"); name != answer.end() && name->is_string()) {
    // get_ref keeps the view on the string held inside answer; a view of a temporary copy would
    // dangle.
    std::string_view trimmed = u8::trim(name->get_ref<const std::string&>());
    if (!trimmed.empty()) account.name = std::string(trimmed);
  }
  return {true, std::move(account)};
}

AuthOutcome fetch_auth() {
  auto answer = jobs::run_json_coded_in3({"--json", "auth", "status"}, std::nullopt, std::chrono::seconds(30),
                                         false, false);
  if (!answer) return {};
  return read_auth(answer.value());
}

}  // namespace auth
}  // namespace tessomar_desktop
