// The Alphabetic property and the number categories, from a table generated out of the Unicode
// character database (scripts/gen_char_class_table.py).

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "common/utf8.h"

namespace tessomar_common::utf8 {

namespace {

struct ClassRun {
  char32_t first;
  char32_t last;
  std::uint8_t flags;
};

constexpr std::uint8_t kAlphabetic = 1;
constexpr std::uint8_t kNumber = 2;

constexpr ClassRun kClassRuns[] = {
#include "common/char_class_table.inc"
};

std::uint8_t flags_of(char32_t c) {
  const ClassRun* run = std::upper_bound(std::begin(kClassRuns), std::end(kClassRuns), c,
                                         [](char32_t v, const ClassRun& r) { return v < r.first; });
  if (run == std::begin(kClassRuns)) return 0;
  --run;
  return c <= run->last ? run->flags : 0;
}

}  // namespace

bool is_alphabetic(char32_t c) { return (flags_of(c) & kAlphabetic) != 0; }
bool is_number(char32_t c) { return (flags_of(c) & kNumber) != 0; }

}  // namespace tessomar_common::utf8
