#pragma once
// Span edits: a list of replacements on code-point ranges of a text, applied here on the machine so
// that an edited text computed elsewhere (the companion's answer to a batch of accepted
// suggestions) is taken only when it is exactly what these edits give.
//
// Offsets count Unicode code points (scalar values), never bytes or UTF-16 units. The edits of one
// list are in text order and do not overlap; two may touch (one's start at the previous one's end)
// and an edit may be empty (an insertion). Every refusal is an error value carrying one finished
// sentence; the inputs are never changed and no range is sliced before it is checked.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace tessomar_insight::span_edits {

// Replace the code points [start, end) of the text, which must read `expected`, by `replacement`.
struct SpanEdit {
  std::string expected;
  std::string replacement;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The edited text and, for each edit in the order given, the code-point range its replacement
// occupies in it.
struct SpanEditPlan {
  std::string body;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  bool operator==(const SpanEditPlan&) const = default;
};

// The text with every edit made. Fails, naming the first failing edit (counted from 1), when a
// range is out of order, overlaps the one before, goes backwards or past the text's end, does not
// hold its expected text byte for byte, or its replacement is no text a card may hold
// (card_text::fits_a_card).
tessomar_common::Result<SpanEditPlan> apply_span_edits(std::string_view text, const std::vector<SpanEdit>& edits);

// Succeeds only when `expected` is exactly what the edits make of the text: the same body, and the
// same ranges in the same order.
tessomar_common::Status validate_span_edit_plan(std::string_view text, const std::vector<SpanEdit>& edits,
                                                const SpanEditPlan& expected);

}  // namespace tessomar_insight::span_edits
