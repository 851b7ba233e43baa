/*
 * Turns review clicks into requests for the companion program, and reads its answers strictly,
 * giving none or false for one that doesn't fit. In a batch accept, the chosen positions become
 * both a JSON request and a list of edits; the answer is checked against those edits, and its
 * ranges then move the suggestion list. Single decisions go out as event records that must be
 * confirmed one for one. The rest prepares text for display and for never-again rules. Nothing
 * here keeps state between calls, and positions in text count characters, not bytes.
 */
#include "desktop/ai/review.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "common/answer_record.h"
#include "common/ident.h"
#include "common/text_clean.h"
#include "common/utf8.h"

namespace tessomar_desktop::ai {

namespace utf8 = tessomar_common::utf8;
namespace span_edits = tessomar_insight::span_edits;
using tessomar_common::Result;
using tessomar_common::strict_json::answer_record;
using tessomar_common::strict_json::Record;
using Ordered = nlohmann::ordered_json;

namespace {

// A signed 128-bit type holds any unsigned 64-bit offset as well as a negative shift.
// `__extension__` keeps pedantic builds from warning about it.
__extension__ typedef __int128 Wide;

constexpr Wide kU64Max = static_cast<Wide>(~std::uint64_t{0});

// Writes one line with non-ASCII text left as it is. Invalid UTF-8 is replaced, where the default
// handler would throw.
std::string compact(const Ordered& value) { return value.dump(-1, ' ', false, Ordered::error_handler_t::replace); }

}  // namespace

std::optional<std::vector<AiSpan>> update_decisions(const std::vector<AiSpan>& spans,
                                                    const std::vector<std::size_t>& chosen,
                                                    const std::vector<Range>& ranges) {
  if (chosen.size() != ranges.size()) return std::nullopt;
  std::vector<AiSpan> out = spans;
  // Exact: a shift and a moved offset may leave the 64-bit range, which is then a refusal, never a
  // wrapped number.
  Wide shift = 0;
  // `next` walks through `chosen` and `ranges` in step with the suggestions, which is why `chosen`
  // must ascend.
  std::size_t next = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    AiSpan& span = out[i];
    const Wide start = static_cast<Wide>(span.start) + shift;
    const Wide end = static_cast<Wide>(span.end) + shift;
    if (end > kU64Max || start < 0 || end < start) return std::nullopt;
    if (next < chosen.size() && chosen[next] == i) {
      const Range& range = ranges[next];
      if (span.status != 0 || static_cast<Wide>(range.first) != start || range.second < range.first ||
          range.second - range.first != utf8::count_chars(span.advice))
        return std::nullopt;
      // The shift is replaced, not added to, because it is measured from the old end and so
      // already holds the earlier changes. For example, a suggestion at 2 to 4 that now lies at 2
      // to 7 gives 3, and a later one at 10 to 12 moves to 13 to 15.
      shift = static_cast<Wide>(range.second) - static_cast<Wide>(span.end);
      span.start = range.first;
      span.end = range.second;
      span.status = 1;
      ++next;
    } else {
      // The bounds check above makes these casts exact.
      span.start = static_cast<std::uint64_t>(start);
      span.end = static_cast<std::uint64_t>(end);
    }
  }
  // A position that is past the end, repeated or out of order is never met by the loop and leaves
  // `next` short. With {2, 1}, the 1 is still waiting when the loop ends.
  if (next != chosen.size()) return std::nullopt;
  return out;
}

std::uint64_t blocked_fingerprint(const std::vector<Blocked>& blocked) {
  std::string all;
  for (const Blocked& b : blocked) {
    for (const std::string* part : {&b.original, &b.advice, &b.rule}) {
      // The length before each part keeps the borders apart: "ab", "c" becomes 2:ab1:c, while "a",
      // "bc" becomes 1:a2:bc.
      all += std::to_string(part->size());
      all += ':';
      all += *part;
    }
    all += static_cast<char>('0' + b.intent);
  }
  return source_fingerprint(all);
}

ReviewCounts review_counts(const std::vector<AiSpan>& spans) {
  ReviewCounts counts;
  for (const AiSpan& s : spans) {
    if (s.status == 0) ++counts.pending;
    if (s.status == 1) ++counts.applied;
    if (s.status == 2) ++counts.ignored;
  }
  return counts;
}

std::optional<EditPlan> read_edit_plan(const Json& answer) {
  Result<Record> record = answer_record(answer, "EditPlan", {"version", "body", "ranges"});
  if (!record) return std::nullopt;
  Result<std::uint64_t> version = record->required_u64("version");
  Result<std::string> body = record->required_string("body");
  const Json* ranges = tessomar_common::strict_json::array_if(*record, "ranges");
  if (!version || !body || ranges == nullptr) return std::nullopt;
  EditPlan plan{*version, std::move(*body), {}};
  // One bad item refuses the whole plan, since the ranges are matched to the chosen suggestions by
  // position. An empty list is accepted here; the count is checked later.
  for (const Json& item : ranges->items) {
    Result<Record> range = answer_record(item, "EditRange", {"start", "end"});
    if (!range) return std::nullopt;
    Result<std::uint64_t> start = range->required_u64("start");
    Result<std::uint64_t> end = range->required_u64("end");
    if (!start || !end) return std::nullopt;
    plan.ranges.emplace_back(*start, *end);
  }
  return plan;
}

// The edits keep the order of `chosen`. `at` throws for a position outside the list, so pass only
// positions taken from this same list.
std::vector<span_edits::SpanEdit> span_edits_of(const std::vector<AiSpan>& spans, const std::vector<std::size_t>& chosen) {
  std::vector<span_edits::SpanEdit> edits;
  edits.reserve(chosen.size());
  for (std::size_t i : chosen) {
    const AiSpan& s = spans.at(i);
    edits.push_back({s.original, s.advice, s.start, s.end});
  }
  return edits;
}

std::string apply_spans_request(std::string_view body, const std::vector<AiSpan>& spans,
                                const std::vector<std::size_t>& chosen) {
  Ordered list = Ordered::array();
  for (std::size_t i : chosen) {
    const AiSpan& s = spans.at(i);
    list.push_back(Ordered{{"start", s.start}, {"end", s.end}, {"orig", s.original}, {"advice", s.advice}});
  }
  // The ordered JSON type writes keys as they were inserted. The version is the one
  // `checked_edit_plan` demands back.
  return compact(Ordered{{"version", 1}, {"body", body}, {"spans", std::move(list)}});
}

std::vector<std::string> apply_spans_args() { return {"--json", "ai", "apply-spans"}; }

std::optional<EditPlan> checked_edit_plan(const Json& answer, std::string_view body,
                                          const std::vector<span_edits::SpanEdit>& edits) {
  std::optional<EditPlan> plan = read_edit_plan(answer);
  if (!plan || plan->version != 1) return std::nullopt;
  if (!span_edits::validate_span_edit_plan(body, edits, span_edits::SpanEditPlan{plan->body, plan->ranges}))
    return std::nullopt;
  return plan;
}

ClickMoment ClickMoment::now() {
  ClickMoment moment;
  const std::string bytes = tessomar_common::random_bytes(16);
  // With fewer bytes the id stays empty, and `record_decision` then sends nothing for the click.
  if (bytes.size() == 16) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : bytes) {
      // A plain char may be negative, which would make a wrong index; as unsigned, the byte 0xa7
      // gives "a" and then "7".
      const auto b = static_cast<unsigned char>(c);
      moment.event_id += kHex[b >> 4];
      moment.event_id += kHex[b & 15];
    }
  }
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  moment.ms = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return moment;
}

std::string decisions_payload(const std::vector<Decision>& decisions) {
  // Indexed by the value of `DecisionKind`, so the order here must follow that enum.
  static constexpr const char* kKinds[] = {"accept_clicked", "dismiss_clicked", "dismiss_with_rule"};
  Ordered events = Ordered::array();
  for (const Decision& d : decisions) {
    Ordered one{{"event_id", d.event_id},
                {"kind", kKinds[static_cast<std::size_t>(d.kind)]},
                {"suggestion", d.suggestion},
                {"clicked_ms", d.clicked_ms}};
    if (d.kind == DecisionKind::dismiss_with_rule && d.rule) {
      one["rule"] = Ordered{{"addr", d.rule->addr},
                            {"content", d.rule->content},
                            {"intent", d.rule->protect ? "protect" : "pair"}};
    }
    events.push_back(std::move(one));
  }
  return compact(Ordered{{"events", std::move(events)}});
}

std::vector<std::string> decide_args(const std::string& root) { return {"--json", "--project", root, "record", "decide"}; }

bool decisions_confirmed(const Json* answer, std::size_t sent) {
  if (answer == nullptr) return false;
  Result<Record> record = answer_record(*answer, "decide answer", {"results"});
  if (!record) return false;
  const Json* results = tessomar_common::strict_json::array_if(*record, "results");
  if (results == nullptr || results->items.size() != sent) return false;
  for (const Json& item : results->items) {
    Result<Record> one = answer_record(item, "decide result", {"state"});
    // A missing state compares unequal to the text as well, so it also counts as unconfirmed.
    if (!one || tessomar_common::strict_json::text_if(*one, "state") != "durable") return false;
  }
  return true;
}

ChangeShown change_shown(std::string_view covered, std::string_view advice, std::size_t context) {
  const std::u32string a = utf8::to_u32(covered);
  const std::u32string b = utf8::to_u32(advice);
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t head = 0;
  while (head < shorter && a[head] == b[head]) ++head;
  // The tail may only use what the head left over, so no character is counted twice. From "aa" to
  // "aaa" the head takes 2 and the tail 0, which shows the text as "aa" and "aaa".
  std::size_t tail = 0;
  while (tail < shorter - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  // Shared text beyond the context on either side is left out, the same on both sides.
  const std::size_t from = head > context ? head - context : 0;
  // With a context of 8, a shared tail of 20 characters loses its last 12.
  const std::size_t drop_tail = tail > context ? tail - context : 0;
  const auto cut = [&](const std::u32string& t) {
    std::string out = from > 0 ? "\u2026" : "";
    // The length can't fall below zero: `from` is at most the head, `drop_tail` at most the tail,
    // and together these fit in the shorter text.
    out += utf8::from_u32(std::u32string_view(t).substr(from, t.size() - from - drop_tail));
    if (drop_tail > 0) out += "\u2026";
    return out;
  };
  return {cut(a), cut(b)};
}

bool protects(std::string_view advice) { return utf8::is_blank(advice); }

std::vector<std::string> never_again_args(std::string_view original, std::string_view advice,
                                          const std::optional<std::string>& work) {
  std::vector<std::string> args{"--json", "prefs", "never"};
  if (work) args.push_back("--work=" + *work);
  // For "foo" changed to "bar" with no work, the list is --json prefs never --becomes=bar -- foo.
  // With blank advice the --becomes part is missing, and that absence alone marks a protecting
  // rule.
  if (!protects(advice)) args.push_back("--becomes=" + std::string(advice));
  args.emplace_back("--");
  args.emplace_back(original);
  return args;
}

std::string rule_content(std::string_view original, std::string_view advice) {
  const std::string w = tessomar_common::in_quotes(original);
  if (protects(advice)) return "\u300c" + w + "\u300d\u8fd9\u5904\u5199\u6cd5\u522b\u52a8";  // 「w」这处写法别动
  return "\u522b\u628a\u300c" + w + "\u300d\u6539\u6210\u300c" + tessomar_common::in_quotes(advice) + "\u300d";  // 别把「w」改成「b」
}

std::optional<std::string> rule_id_of(const Json& answer) {
  Result<Record> record = answer_record(answer, "never answer", {"rule_id"});
  if (!record) return std::nullopt;
  std::optional<std::string> id = tessomar_common::strict_json::text_if(*record, "rule_id");
  if (!id || utf8::is_blank(*id)) return std::nullopt;
  return id;
}

}  // namespace tessomar_desktop::ai
