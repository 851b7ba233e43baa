#include "insight/span_edits.h"

#include "common/card_text.h"
#include "common/fill.h"
#include "common/utf8.h"

namespace tessomar_insight::span_edits {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

// The byte offset of every code point of the text in order, then the text's length: code point k
// starts at entry k, and the last entry is the end of the text.
std::vector<std::size_t> code_point_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  starts.reserve(text.size() + 1);
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    utf8::next(text, at);
  }
  starts.push_back(text.size());
  return starts;
}

}  // namespace

Result<SpanEditPlan> apply_span_edits(std::string_view text, const std::vector<SpanEdit>& edits) {
  const std::vector<std::size_t> starts = code_point_starts(text);
  const std::uint64_t count = starts.size() - 1;
  std::uint64_t previous_end = 0;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const SpanEdit& e = edits[i];
    if (e.start < previous_end || e.end < e.start || e.end > count)
      return Error::msg(fill("第 {} 条建议范围无效、乱序或重叠", i + 1), ErrorKind::invalid);
    const std::string_view under = text.substr(starts[e.start], starts[e.end] - starts[e.start]);
    if (under != e.expected) return Error::msg(fill("第 {} 条建议原文已变化", i + 1), ErrorKind::invalid);
    if (!tessomar_common::card_text::fits_a_card(e.replacement))
      return Error::msg(fill("第 {} 条建议的改法里有控制字符，卡片里不能放这种字符", i + 1), ErrorKind::invalid);
    previous_end = e.end;
  }

  SpanEditPlan plan;
  plan.body.reserve(text.size());
  plan.ranges.reserve(edits.size());
  // The code point up to which the text is copied, and the code points of the body so far: an
  // edit's new start is the body's length once the text before it is copied, which is its start
  // moved by what the edits before it added or took away.
  std::uint64_t copied = 0;
  std::uint64_t made = 0;
  for (const SpanEdit& e : edits) {
    plan.body.append(text.substr(starts[copied], starts[e.start] - starts[copied]));
    plan.body.append(e.replacement);
    const std::uint64_t new_start = made + (e.start - copied);
    made = new_start + utf8::count_chars(e.replacement);
    plan.ranges.emplace_back(new_start, made);
    copied = e.end;
  }
  plan.body.append(text.substr(starts[copied]));
  return plan;
}

Status validate_span_edit_plan(std::string_view text, const std::vector<SpanEdit>& edits, const SpanEditPlan& expected) {
  Result<SpanEditPlan> made = apply_span_edits(text, edits);
  if (!made) return std::move(made).error();
  if (made->body != expected.body)
    return Error::msg("批量建议返回的正文与确认的修改不一致，未应用", ErrorKind::invalid);
  if (made->ranges != expected.ranges)
    return Error::msg("批量建议返回的偏移与确认的修改不一致，未应用", ErrorKind::invalid);
  return {};
}

}  // namespace tessomar_insight::span_edits
