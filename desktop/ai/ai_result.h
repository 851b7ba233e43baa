#pragma once
// What an AI run of the assistant panel sends and what comes back, without Qt: the companion's
// argument list, the typesetting request, the result of a run read from the
// companion's answer (suggestions on code-point ranges of the body, a report, or Typst source), the
// run record (where the text went, what it billed) and its one-line display, and the conversion of
// a code-point range into the editor's UTF-16 offsets. All functions are pure and may run on any
// thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"
#include "desktop/i18n/phrase.h"

namespace tessomar_desktop::ai {

using Json = tessomar_common::strict_json::Value;

// The four tabs of the panel, in strip order; the number is also the run kind sent.
enum class AiTab : std::uint8_t { check = 0, coach = 1, analyze = 2, typeset = 3 };
inline constexpr std::size_t kTabCount = 4;

// The kind word the companion takes for the tab's runs: "check", "coach", "analyze", "typeset".
std::string_view kind_word(AiTab tab);

// The most code points one run takes of a body without a capability answer: 5000 for the check,
// 3000 for the others. A longer body needs the long-card road.
std::size_t body_limit(AiTab tab);

// One suggestion on a range of the body the run read, in code points (end exclusive).
struct AiSpan {
  std::string advice;    // the replacement; empty means the range should go
  std::string original;  // the body's text in the range
  i18n::Phrase why;
  std::string exemplar;
  std::optional<std::string> id;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool hard_cut = false;  // a fragment of an over-long sentence, rewritten as a fragment
  std::uint8_t status = 0;  // 0 pending, 1 applied, 2 ignored
  // The body's text on either side of the range the run read, for telling like suggestions apart.
  std::string before;
  std::string after;
  bool operator==(const AiSpan&) const = default;
};

// A finding the author's own rules held back.
struct Blocked {
  std::string original;
  std::string advice;
  std::string rule;
  std::uint8_t intent = 0;  // 0 never change this wording into that advice, 1 never touch it
  bool operator==(const Blocked&) const = default;
};

struct Suggestions {
  std::vector<AiSpan> spans;
  std::vector<Blocked> blocked;
  bool operator==(const Suggestions&) const = default;
};

struct Rhythm {
  std::uint64_t sentences = 0;
  double avg_len = 0;
  double long_ratio = 0;   // fractions of 1
  double short_ratio = 0;
  bool operator==(const Rhythm&) const = default;
};

// An imagery item keeps the companion's words for its system and category: they are worded in the
// interface language when drawn, so a language switch rewords a report already read.
struct ImageryItem {
  std::string word;
  std::optional<std::string> system;
  std::optional<std::string> category;
  std::uint64_t count = 0;
  bool operator==(const ImageryItem&) const = default;
};

// The system's display text, "·", the category's, in the interface language now: the fixed list's
// systems and categories by their phrase keys, an engine's own as it named them, "?" for none.
std::string imagery_label(const ImageryItem& item);

struct Report {
  std::optional<Rhythm> rhythm;
  std::vector<ImageryItem> imagery;
  i18n::Phrase style_summary;
  bool operator==(const Report&) const = default;
};

struct TypstOutput {
  std::shared_ptr<const std::string> typst;
  std::uint32_t attempts = 1;
};

using AiResult = std::variant<Suggestions, Report, TypstOutput>;

// The result of `tab` read from one answer, with the ranges checked against `body` (the text the
// run read): suggestions must be ordered, must not overlap and must lie inside the body. A failure,
// saying what is wrong, when the answer is not the record the tab's runs answer with; a result is
// all or nothing. A report never fails: a part it cannot read is left out. A report on a Typst card
// (`typst`) gives its rhythm as the statistics count it, from what the card shows, not its code.
tessomar_common::Result<AiResult> parse_ai_result(AiTab tab, const Json& answer, std::string_view body, bool typst = false);

// The code-point range [start, end) of `text` as UTF-16 offsets; nothing when it does not fit.
std::optional<std::pair<std::size_t, std::size_t>> cp_range_to_utf16(std::string_view text, std::uint64_t start,
                                                                     std::uint64_t end);

// The run record of one finished run.
struct RunBill {
  std::optional<std::uint64_t> billed_tokens;
  std::vector<std::string> services;  // without repeats, in the order read
  std::uint64_t run_gen = 0;          // the run it belongs to
  // What answered: "local" (an engine), "checker" (the proofreading rules) or "offline" (fixed
  // rules standing in for an engine), with the companion's word on why the rules answered
  // ("no_engine", "engine_down", "by_rules") and its notice; none where the answer did not say.
  std::optional<std::string> engine = std::nullopt;
  std::optional<std::string> offline_reason = std::nullopt;
  std::optional<std::string> notice = std::nullopt;
  bool operator==(const RunBill&) const = default;
};

// The run record of an answer (or of a failed call's raw output) for run `gen`.
RunBill read_run_bill(std::uint64_t gen, const Json& answer);

// The result was made by fixed rules standing in for an engine: no AI read the text.
bool answered_offline(const RunBill& bill);
// What the panel says above a result about what made it, in the interface language: why an
// offline result is offline (no engine named, the engine named not answering, rules only), the
// companion's notice where it gave one the window has no words of its own for, or that the
// proofreading rules checked the text; nothing for an engine's answer without a notice.
std::optional<std::string> engine_notice(const RunBill& bill);

// The server's own words behind a failed call (the error's `detail` in its raw output), kept out
// of the message for the author to open; none when there are none.
std::optional<std::string> failure_detail(const Json& raw);

// The record's line for the panel's footer ("Sent to … · 1,234 tokens this run"), in the interface
// language; nothing when it has nothing to say.
std::optional<std::string> bill_line(const RunBill& bill);

// The companion's arguments of a one-shot run: `--json`, the project, `ai` and the kind word; the
// card on the check (when it is not blank); the trimmed request on the typesetting run (when it is
// not blank), joined to its flag so that a request beginning with "-" stays a value.
std::vector<std::string> run_args(const std::optional<std::string>& project_root, AiTab tab,
                                  const std::optional<std::string>& card_id, const std::optional<std::string>& request);

// The request a run of `tab` carries: the box's text trimmed, on the typesetting tab only, and only
// when something is left.
std::optional<std::string> typeset_request(AiTab tab, std::string_view box_text);

// A 64-bit fingerprint of a Typst source, compared only with itself while the application runs.
std::uint64_t source_fingerprint(std::string_view source);

}  // namespace tessomar_desktop::ai
