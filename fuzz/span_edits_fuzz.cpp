// The span edit checker on random texts and random edit lists. Whatever they hold, an accepted list
// changes the text only inside its ranges: the text between the edits is copied unchanged, each
// range of the new body holds exactly its replacement, and a body made of UTF-8 pieces is UTF-8. A
// plan is accepted by the check only when it is the one the edits make.

#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "fuzz/fuzz_input.h"
#include "insight/span_edits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace utf8 = tessomar_common::utf8;
  namespace span_edits = tessomar_insight::span_edits;
  using tsm_fuzz::require;
  tsm_fuzz::Input in(data, size);
  const std::string text(in.text());
  const std::u32string points = utf8::to_u32(text);
  const std::size_t count = in.byte() % 8;
  std::vector<span_edits::SpanEdit> edits;
  for (std::size_t i = 0; i < count && !in.empty(); ++i) {
    span_edits::SpanEdit e;
    // Mostly offsets near the text, now and then any 64-bit value.
    const unsigned how = in.byte();
    e.start = (how & 1) != 0 ? in.number() : in.byte() % (points.size() + 2);
    e.end = (how & 2) != 0 ? in.number() : e.start + in.byte() % 4;
    // Mostly the text that is really there, so that lists get past the checks.
    if ((how & 4) != 0 || e.start > e.end || e.end > points.size()) {
      e.expected = std::string(in.text());
    } else {
      e.expected = utf8::from_u32(points.substr(e.start, e.end - e.start));
    }
    e.replacement = std::string(in.text());
    edits.push_back(std::move(e));
  }
  auto plan = span_edits::apply_span_edits(text, edits);
  if (!plan) {
    require(!span_edits::validate_span_edit_plan(text, edits, span_edits::SpanEditPlan{text, {}}),
            "a refused list refuses every plan");
    return 0;
  }
  // Offsets count code points, so pieces that are not UTF-8 only ask that nothing breaks.
  if (!utf8::is_valid(text)) return 0;
  for (const auto& e : edits) {
    if (!utf8::is_valid(e.replacement)) return 0;
  }
  require(plan->ranges.size() == edits.size(), "one range per edit");
  const std::u32string body = utf8::to_u32(plan->body);
  std::uint64_t old_at = 0, new_at = 0;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const auto [start, end] = plan->ranges[i];
    require(start >= new_at && start <= end && end <= body.size(), "ranges lie in order inside the body");
    require(body.substr(new_at, start - new_at) == points.substr(old_at, edits[i].start - old_at),
            "the text between edits is unchanged");
    require(utf8::from_u32(body.substr(start, end - start)) == edits[i].replacement, "a range holds its replacement");
    old_at = edits[i].end;
    new_at = end;
  }
  require(utf8::is_valid(plan->body), "UTF-8 pieces make a UTF-8 body");
  require(body.substr(new_at) == points.substr(old_at), "the text after the last edit is unchanged");
  require(static_cast<bool>(span_edits::validate_span_edit_plan(text, edits, *plan)), "the plan made is accepted");
  span_edits::SpanEditPlan off = *plan;
  if (!off.ranges.empty()) {
    off.ranges.back().second += 1;
    require(!span_edits::validate_span_edit_plan(text, edits, off), "a range off by one is refused");
  }
  off = *plan;
  off.body += 'x';
  require(!span_edits::validate_span_edit_plan(text, edits, off), "a changed body is refused");
  return 0;
}
