#include "desktop/session/index_upkeep.h"

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::index_upkeep {

namespace {

std::optional<std::uint64_t> count(const jobs::Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

std::optional<Missing> read_missing(const jobs::Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const std::optional<std::uint64_t> lexical = count(answer, "词法");
  const std::optional<std::uint64_t> semantic = count(answer, "语义");
  if (!lexical || !semantic) return std::nullopt;
  return Missing{*lexical, *semantic};
}

std::string outcome_text(const jobs::JobResult<jobs::Json>& result) {
  if (!result) {
    const std::string message(tessomar_common::utf8::trim(result.error().message));
    std::string text(i18n::tr("embed.rebuild_failed"));
    if (!message.empty()) text += "（" + message + "）";
    return text;
  }
  const jobs::Json& value = result.value();
  if (!value.is_object()) return std::string(i18n::tr("embed.rebuild_failed"));
  if (const auto all = value.find("all"); all != value.end() && all->is_boolean() && all->get<bool>()) {
    const std::uint64_t done = count(value, "done").value_or(0);
    const std::uint64_t failed = count(value, "failed").value_or(0);
    if (failed > 0) {
      return i18n::trf("embed.rebuilt_partial", {{"done", std::to_string(done)}, {"failed", std::to_string(failed)}});
    }
    return i18n::trf("embed.rebuilt_all", {{"n", std::to_string(done)}});
  }
  const auto ai = value.find("ai");
  const jobs::Json* ok = nullptr;
  if (ai != value.end() && ai->is_object()) {
    if (const auto it = ai->find("ok"); it != ai->end() && it->is_boolean()) ok = &*it;
  }
  if (!ok) return std::string(i18n::tr("embed.rebuild_failed"));
  if (ok->get<bool>()) return std::string(i18n::tr("embed.rebuilt"));
  if (const auto reason = ai->find("reason"); reason != ai->end() && reason->is_string()) {
    const std::string text = reason->get<std::string>();
    if (!tessomar_common::utf8::trim(text).empty()) return text;
  }
  return std::string(i18n::tr("embed.rebuild_failed"));
}

jobs::Args status_args(const std::string& root_text) { return {"--json", "--project", root_text, "index", "--status"}; }

jobs::Args index_args(const std::string& root_text) { return {"--json", "--project", root_text, "index", "--ai"}; }

}  // namespace tessomar_desktop::index_upkeep
