#pragma once
// What reviewing a run's suggestions sends and reads, without Qt: the suggestion list after a batch
// accept, the companion's edit plan and the request it answers, the decision records of single
// clicks with their wire form, and the never-again rule's arguments and wording. All functions are
// pure (apart from `ClickMoment::now`) and may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/ai/ai_result.h"
#include "insight/span_edits.h"

namespace tessomar_desktop::ai {

using Range = std::pair<std::uint64_t, std::uint64_t>;

// A batch request of the review bar waiting for its confirmation.
enum class ReviewRequest : std::uint8_t { accept_all = 0, ignore_all = 1, none = 2 };

// What a batch accept can take back in one step: the text it was computed from, the fingerprint of
// the text it made, and the suggestion and held-back lists as they were at its confirmation.
struct ReviewUndo {
  std::string text_before;
  std::string fp_after;
  std::vector<AiSpan> spans_before;
  std::vector<Blocked> blocked_before;
};

// One suggestion as it was at a click, to know it again when an answer comes back: its covered
// text, advice and range.
struct SpanIdentity {
  std::string original;
  std::string advice;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const SpanIdentity&) const = default;
  static SpanIdentity of(const AiSpan& span) { return {span.original, span.advice, span.start, span.end}; }
};

// A fingerprint of a held-back list, compared only with itself while the application runs: the
// box of held-back findings stays open for the list the author opened it on.
std::uint64_t blocked_fingerprint(const std::vector<Blocked>& blocked);

// The counts of pending, applied and ignored suggestions.
struct ReviewCounts {
  std::size_t pending = 0;
  std::size_t applied = 0;
  std::size_t ignored = 0;
};
ReviewCounts review_counts(const std::vector<AiSpan>& spans);

// The suggestion list after the suggestions at `chosen` (ascending positions) were accepted in one
// batch and now lie at `ranges` of the new body: each chosen one takes its range and is applied,
// every other moves by what the accepted ones before it added or took away. None when the ranges
// do not fit: a different count, a chosen suggestion that is not pending, a range that does not
// start where the suggestion now starts or does not hold exactly its advice, or a moved range that
// leaves the unsigned 64-bit span.
std::optional<std::vector<AiSpan>> update_decisions(const std::vector<AiSpan>& spans,
                                                    const std::vector<std::size_t>& chosen,
                                                    const std::vector<Range>& ranges);

// The companion's answer to a batch accept: the whole edited body and where each accepted
// suggestion's advice now lies in it.
struct EditPlan {
  std::uint64_t version = 0;
  std::string body;
  std::vector<Range> ranges;
};

// The plan of an answer; none when it is not one (not an object, a key missing, repeated or of the
// wrong type; other keys are skipped).
std::optional<EditPlan> read_edit_plan(const Json& answer);

// The edits the chosen suggestions make, for the checker.
std::vector<tessomar_insight::span_edits::SpanEdit> span_edits_of(const std::vector<AiSpan>& spans,
                                                                  const std::vector<std::size_t>& chosen);

// The request of a batch accept on standard input: version 1, the body and the chosen suggestions'
// current ranges, covered texts and advice, as compact JSON in this key order.
std::string apply_spans_request(std::string_view body, const std::vector<AiSpan>& spans,
                                const std::vector<std::size_t>& chosen);
std::vector<std::string> apply_spans_args();

// The plan of an answer when it is version 1 and exactly what the edits make of `body`; none
// otherwise (the answer is then unrecognized, whatever the checker's reason).
std::optional<EditPlan> checked_edit_plan(const Json& answer, std::string_view body,
                                          const std::vector<tessomar_insight::span_edits::SpanEdit>& edits);

// ---- Decision records ---------------------------------------------------------------------

// The moment of one click: a random event id (32 lowercase hex digits; empty when the random
// source gave nothing) and milliseconds since the Unix epoch (0 before it).
struct ClickMoment {
  std::string event_id;
  std::int64_t ms = 0;
  static ClickMoment now();
};

enum class DecisionKind : std::uint8_t { accept, dismiss, dismiss_with_rule };

// The never-again rule a dismissal stored: its id, its wording and whether it protects the wording
// (else it forbids this very change).
struct RuleNote {
  std::string addr;
  std::string content;
  bool protect = false;
};

// One decision of the author's on one suggestion.
struct Decision {
  std::string event_id;
  std::string suggestion;  // the suggestion's id as the run gave it, untrimmed
  DecisionKind kind = DecisionKind::accept;
  std::optional<RuleNote> rule;  // with dismiss_with_rule only
  std::int64_t clicked_ms = 0;
};

// The request of `record decide`: {"events": [...]} with each decision's keys in the order
// event_id, kind, suggestion, clicked_ms, then rule (addr, content, intent) for a dismissal with a
// rule; compact JSON.
std::string decisions_payload(const std::vector<Decision>& decisions);
// The arguments of `record decide` for the project at `root`.
std::vector<std::string> decide_args(const std::string& root);
// Whether an answer confirms all `sent` decisions: its `results` holds exactly that many objects,
// each with `state` "durable". A failed call (nullptr) confirms nothing.
bool decisions_confirmed(const Json* answer, std::size_t sent);

// ---- Showing a change ------------------------------------------------------------------------

// What a suggestion row shows of one change: the covered text and the advice, each cut to where
// they differ with up to `context` characters of what they share on either side, and "…" where
// shared text was left out. A suggestion on a long sentence that changes a few characters deep
// inside it shows those characters, not the sentence's opening twice.
struct ChangeShown {
  std::string covered;
  std::string advice;
  bool operator==(const ChangeShown&) const = default;
};
inline constexpr std::size_t kChangeContext = 8;
ChangeShown change_shown(std::string_view covered, std::string_view advice, std::size_t context = kChangeContext);

// ---- Never-again rules --------------------------------------------------------------------

// Whether a never-again rule on this advice protects the wording (the advice is blank) rather than
// forbidding one change.
bool protects(std::string_view advice);
// The arguments of `prefs never`: the work when a project is open, the advice joined to its flag
// unless blank, and the covered text after "--" so that nothing of the author's becomes a flag.
std::vector<std::string> never_again_args(std::string_view original, std::string_view advice,
                                          const std::optional<std::string>& work);
// The rule's wording for the revision log (fixed Chinese text): 别把「w」改成「b」, or 「w」这处写法别动.
std::string rule_content(std::string_view original, std::string_view advice);
// The `rule_id` of a `prefs never` answer, when its trimmed text is not empty (kept untrimmed).
std::optional<std::string> rule_id_of(const Json& answer);

}  // namespace tessomar_desktop::ai
