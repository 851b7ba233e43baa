// What the index upkeep reads from the companion's answers.

#include <gtest/gtest.h>

#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"
#include "desktop/session/index_upkeep.h"

namespace {

namespace upkeep = tessomar_desktop::index_upkeep;
namespace jobs = tessomar_desktop::jobs;
using tessomar_desktop::FailureKind;
using tessomar_desktop::Failure;
using tessomar_desktop::Fallible;

// The parse result is unwrapped without a check, so the texts here have to be valid JSON. Repeated
// keys get through the parser and are left for the reader under test to refuse.
jobs::Value parse(const char* text) { return tessomar_common::strict_json::parse(text).value(); }

// Extra keys are ignored, while a repeated one voids the whole answer: the last row spells the
// first key twice, in escapes. The big count is 2^64-1, which does not fit a signed 64-bit
// integer.
TEST(IndexUpkeep, StatusNeedsBothCountsAsNonNegativeIntegers) {
  const struct {
    const char* json;
    bool present;
    bool any;
  } table[] = {
      {R"({"词法": 0, "语义": 0})", true, false},
      {R"({"词法": 3, "语义": 0, "message": "x"})", true, true},
      {R"({"词法": 0, "语义": 18446744073709551615})", true, true},
      {R"({"词法": 3})", false, false},
      {R"({"词法": -1, "语义": 0})", false, false},
      {R"({"词法": 1.5, "语义": 0})", false, false},
      {R"({"词法": "1", "语义": 0})", false, false},
      {R"([1, 2])", false, false},
      {"{\"\u8bcd\u6cd5\": 1, \"\u8bcd\u6cd5\": 0, \"\u8bed\u4e49\": 0}", false, false},
  };
  for (const auto& row : table) {
    const auto missing = upkeep::read_missing(parse(row.json));
    EXPECT_EQ(missing.has_value(), row.present) << row.json;
    // `any` is compared only for answers that could be read; in the other rows that column has no
    // say.
    if (missing) {
      EXPECT_EQ(missing->any(), row.any) << row.json;
    }
  }
}

// Only a boolean `ok` counts: the string "yes", a blank reason or a repeated `ok` ends in the
// general failure text. A failure's own detail is trimmed and put in full-width brackets behind
// that text; a blank detail adds nothing.
TEST(IndexUpkeep, OutcomeTexts) {
  const std::string failed(i18n::tr("embed.rebuild_failed"));
  using Result = Fallible<jobs::Value>;
  const struct {
    Result result;
    std::string text;
  } table[] = {
      {Result(parse(R"({"ai": {"ok": true}})")), std::string(i18n::tr("embed.rebuilt"))},
      {Result(parse("{\"ai\": {\"ok\": false, \"reason\": \"没有模型\"}}")), "没有模型"},
      {Result(parse(R"({"ai": {"ok": false, "reason": "  "}})")), failed},
      {Result(parse(R"({"ai": {"ok": "yes"}})")), failed},
      {Result(parse(R"({"cards": 3})")), failed},
      {Result(parse(R"({"ai": {"ok": true, "ok": false}})")), failed},
      {Result(parse(R"({"all": true, "done": 4, "failed": 0})")),
       i18n::trf("embed.rebuilt_all", {{"n", "4"}})},
      {Result(parse(R"({"all": true, "done": 4, "failed": 2})")),
       i18n::trf("embed.rebuilt_partial", {{"done", "4"}, {"failed", "2"}})},
      {Failure::of(FailureKind::failed, " 磁盘满了 \n"), failed + "（磁盘满了）"},
      {Failure::of(FailureKind::failed, "  "), failed},
  };
  for (const auto& row : table) EXPECT_EQ(upkeep::outcome_text(row.result).text(), row.text);

  // The companion's reason comes as a phrase beside its Chinese words: worded in the window's
  // language each time it is shown, after a language switch too.
  const i18n::Phrase phrased = upkeep::outcome_text(
      Result(parse("{\"ai\": {\"ok\": false, \"reason\": \"向量模型还没下载\", \"reason_text\": {\"key\": \"said.embedding_missing\"}}}")));
  EXPECT_EQ(phrased.text(), i18n::tr("said.embedding_missing"));
  // The same phrase object is read again after the switch, so wording fixed when the outcome was
  // made would fail here. The flag is global and is put back below.
  i18n::EN.store(true);
  EXPECT_EQ(phrased.text(), i18n::tr("said.embedding_missing"));
  EXPECT_FALSE(tsm_i18n_test::has_cjk(phrased.text())) << phrased.text();
  i18n::EN.store(false);
}

}  // namespace
