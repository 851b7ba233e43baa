/*
 * Converts between decimal text and 128-bit unsigned values one digit at a time.
 */
#include "common/u128.h"

namespace tessomar_common {

std::optional<U128> parse_u128(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  constexpr U128 kMax = ~U128{0};
  U128 value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<U128>(c - '0');
    // The limit is rearranged from value * 10 + digit <= kMax, because the product itself would
    // wrap silently.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string u128_text(U128 v) {
  if (v == 0) return "0";
  std::string out;
  while (v != 0) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return out;
}

}  // namespace tessomar_common
