#include "desktop/session/index_upkeep.h"

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::index_upkeep {

namespace {

namespace strict_json = tessomar_common::strict_json;
using strict_json::Kind;

std::optional<std::uint64_t> count(const jobs::Value& object, std::string_view key) {
  const jobs::Value* v = object.find(key);
  if (v == nullptr || v->kind != Kind::unsigned_integer) return std::nullopt;
  return v->unsigned_integer;
}

}  // namespace

std::optional<Missing> read_missing(const jobs::Value& answer) {
  if (answer.kind != Kind::object) return std::nullopt;
  const std::optional<std::uint64_t> lexical = count(answer, "词法");
  const std::optional<std::uint64_t> semantic = count(answer, "语义");
  if (!lexical || !semantic) return std::nullopt;
  return Missing{*lexical, *semantic};
}

std::optional<IndexRun> read_index_run(const jobs::Value& answer) {
  if (answer.kind != Kind::object) return std::nullopt;
  IndexRun run;
  const jobs::Value* all = answer.find("all");
  run.all = all != nullptr && all->kind == Kind::boolean && all->boolean;
  run.done = count(answer, "done").value_or(0);
  run.failed = count(answer, "failed").value_or(0);
  const jobs::Value* ai = answer.find("ai");
  if (ai != nullptr && ai->kind == Kind::object) {
    if (const jobs::Value* ok = ai->find("ok"); ok != nullptr && ok->kind == Kind::boolean) run.ai_ok = ok->boolean;
    const jobs::Value* reason = ai->find("reason");
    if (reason != nullptr && reason->is_string()) run.reason = reason->text;
  }
  return run;
}

std::string outcome_text(const jobs::JobResult<jobs::Value>& result) {
  if (!result) {
    const std::string message(tessomar_common::utf8::trim(result.error().message));
    std::string text(i18n::tr("embed.rebuild_failed"));
    if (!message.empty()) text += "（" + message + "）";
    return text;
  }
  const std::optional<IndexRun> run = read_index_run(result.value());
  if (!run) return std::string(i18n::tr("embed.rebuild_failed"));
  if (run->all) {
    if (run->failed > 0) {
      return i18n::trf("embed.rebuilt_partial",
                       {{"done", std::to_string(run->done)}, {"failed", std::to_string(run->failed)}});
    }
    return i18n::trf("embed.rebuilt_all", {{"n", std::to_string(run->done)}});
  }
  if (!run->ai_ok) return std::string(i18n::tr("embed.rebuild_failed"));
  if (*run->ai_ok) return std::string(i18n::tr("embed.rebuilt"));
  if (!tessomar_common::utf8::trim(run->reason).empty()) return run->reason;
  return std::string(i18n::tr("embed.rebuild_failed"));
}

jobs::Args status_args(const std::string& root_text) { return {"--json", "--project", root_text, "index", "--status"}; }

jobs::Args index_args(const std::string& root_text) { return {"--json", "--project", root_text, "index", "--ai"}; }

}  // namespace tessomar_desktop::index_upkeep
