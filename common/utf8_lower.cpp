// The simple lower-case mapping and the full case folding, from tables generated out of the Unicode
// character database (scripts/gen_lower_table.py, scripts/gen_fold_table.py).

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "common/utf8.h"

namespace tessomar_common::utf8 {

namespace {

// A run covers first, first + stride and so on up to last, each mapped by adding delta. Runs must
// be ordered by first for the binary search in to_lower, and stride must not be zero, since it is
// a divisor.
struct LowerRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

constexpr LowerRun kLowerRuns[] = {
#include "common/lower_table.inc"
};

// Where the folding is not the simple lower-case mapping, in code point order.
struct Fold {
  char32_t c;
  const char* folded;
};

constexpr Fold kFolds[] = {
#include "common/fold_table.inc"
};

}  // namespace

char32_t to_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  const LowerRun* end = std::end(kLowerRuns);
  const LowerRun* run = std::upper_bound(std::begin(kLowerRuns), end, c,
                                         [](char32_t v, const LowerRun& r) { return v < r.first; });
  if (run == std::begin(kLowerRuns)) return c;
  --run;
  // Code points between the strides map to themselves: in a run from 0x100 with stride 2 and delta
  // 1, 0x102 gives 0x103 but 0x101 stays.
  if (c > run->last || (c - run->first) % run->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

bool is_lower_of_another(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  // The runs are ordered by source, not by result, so they are scanned one by one, undoing each
  // delta. A difference below zero becomes a huge char32_t and fails the range test.
  for (const LowerRun& run : kLowerRuns) {
    const auto from = static_cast<char32_t>(static_cast<std::int32_t>(c) - run.delta);
    if (from >= run.first && from <= run.last && (from - run.first) % run.stride == 0) return true;
  }
  return false;
}

std::string to_lower(std::string_view text) {
  const std::string valid = is_valid(text) ? std::string(text) : lossy(text);
  std::string out;
  out.reserve(valid.size());
  std::size_t pos = 0;
  while (pos < valid.size()) append(out, to_lower(next(valid, pos)));
  return out;
}

std::string case_fold(std::string_view text) {
  const std::string valid = is_valid(text) ? std::string(text) : lossy(text);
  std::string out;
  out.reserve(valid.size());
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const char32_t c = next(valid, pos);
    const Fold* fold = std::lower_bound(std::begin(kFolds), std::end(kFolds), c,
                                        [](const Fold& f, char32_t v) { return f.c < v; });
    // The fold table takes precedence over to_lower, and its entries are strings because one
    // character can fold to several, as "ß" does to "ss".
    if (fold != std::end(kFolds) && fold->c == c) {
      out += fold->folded;
    } else {
      append(out, to_lower(c));
    }
  }
  return out;
}

}  // namespace tessomar_common::utf8
