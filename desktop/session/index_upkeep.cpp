/*
 * Reads the companion's JSON answers about a search index into small structs, words the end of an
 * index run as one phrase, and builds the argument lists that ask for both. A malformed record
 * gives none, while read_index_run lets a missing or mistyped field fall to a default.
 * outcome_text calls read_index_run itself, so it is handed the job's raw result. No state is kept
 * between calls.
 */
#include "desktop/session/index_upkeep.h"

#include "common/answer_record.h"
#include "common/utf8.h"
#include "common/wire_words.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::index_upkeep {

namespace {

using tessomar_common::Result;
using tessomar_common::strict_json::Record;
namespace wire = tessomar_common::wire;

}  // namespace

std::optional<Missing> read_missing(const jobs::Value& answer) {
  // The cards the lexical and the semantic index still miss.
  Result<Record> read = answer_record(answer, "index status", {wire::kLexical, wire::kSemantic});
  if (!read) return std::nullopt;
  const std::optional<std::uint64_t> lexical = count_if(*read, wire::kLexical);
  const std::optional<std::uint64_t> semantic = count_if(*read, wire::kSemantic);
  // A count that cannot be read is not taken as 0, which would pass for a complete index.
  if (!lexical || !semantic) return std::nullopt;
  return Missing{*lexical, *semantic};
}

std::optional<IndexRun> read_index_run(const jobs::Value& answer) {
  Result<Record> read = answer_record(answer, "index run", {"all", "done", "failed", "ai"});
  if (!read) return std::nullopt;
  IndexRun run;
  run.all = flag_if(*read, "all").value_or(false);
  run.done = count_if(*read, "done").value_or(0);
  run.failed = count_if(*read, "failed").value_or(0);
  // Without an `ai` object `ai_ok` stays none, which outcome_text words as a failure unless `all`
  // is set.
  if (const jobs::Value* ai = object_if(*read, "ai")) {
    Result<Record> semantic = answer_record(*ai, "semantic index run", {"ok", "reason", "reason_text"});
    if (!semantic) return std::nullopt;
    run.ai_ok = flag_if(*semantic, "ok");
    const jobs::Value* phrased = object_if(*semantic, "reason_text");
    std::optional<i18n::Phrase> worded = phrased ? i18n::read_phrase(*phrased) : std::nullopt;
    run.reason = worded ? std::move(*worded) : i18n::Phrase(text_if(*semantic, "reason").value_or(""));
  }
  return run;
}

i18n::Phrase outcome_text(const Fallible<jobs::Value>& result) {
  using i18n::Phrase;
  if (!result) {
    const std::string message(tessomar_common::utf8::trim(result.error().message));
    if (message.empty()) return Phrase::of("embed.rebuild_failed");
    return Phrase::of("embed.rebuild_failed_why", {Phrase::arg("why", message)});
  }
  const std::optional<IndexRun> run = read_index_run(result.value());
  if (!run) return Phrase::of("embed.rebuild_failed");
  // Done 3 and failed 1 give the partial text with both numbers; done 4 and failed 0 give the full
  // one with n = 4.
  if (run->all) {
    if (run->failed > 0) {
      return Phrase::of("embed.rebuilt_partial",
                        {Phrase::arg("done", std::to_string(run->done)), Phrase::arg("failed", std::to_string(run->failed))});
    }
    return Phrase::of("embed.rebuilt_all", {Phrase::arg("n", std::to_string(run->done))});
  }
  // This asks whether the flag was given, the next line what it says; reading an empty optional
  // would be undefined.
  if (!run->ai_ok) return Phrase::of("embed.rebuild_failed");
  if (*run->ai_ok) return Phrase::of("embed.rebuilt");
  // A reason counts when it has a key or words that are not blank.
  if (!run->reason.key.empty() || !tessomar_common::utf8::trim(run->reason.words).empty()) return run->reason;
  return Phrase::of("embed.rebuild_failed");
}

jobs::Args status_args(const std::string& root_text) { return {"--json", "--project", root_text, "index", "--status"}; }

jobs::Args index_args(const std::string& root_text) { return {"--json", "--project", root_text, "index", "--ai"}; }

}  // namespace tessomar_desktop::index_upkeep
