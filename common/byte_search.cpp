#include "common/byte_search.h"

#include <string.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessomar_common {

namespace {

// Longer exact needles go to memmem, whose time does not depend on the text's repetitions.
constexpr std::size_t kShortNeedle = 16;

// What is or-ed into a text byte before it is compared with the needle's byte `b`: the bit that
// tells an ASCII capital from its lower case, for the lower-case letters that match either case.
unsigned char case_bit(char b, bool either_case) {
  return either_case && b >= 'a' && b <= 'z' ? 0x20 : 0;
}

bool same_at(const char* at, std::string_view needle, bool either_case) {
  if (!either_case) return std::memcmp(at, needle.data(), needle.size()) == 0;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (static_cast<char>(at[i] | case_bit(needle[i], true)) != needle[i]) return false;
  }
  return true;
}

}  // namespace

std::size_t find_bytes(std::string_view text, std::string_view needle, std::size_t from, bool either_case) {
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  if (needle.size() > kShortNeedle && !either_case) {
    const void* at = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
  }
  std::size_t at = from;
#if defined(__SSE2__)
  // Sixteen places at once: a place is worth comparing only where two bytes of the needle both
  // match. The second byte and the last vary most in Chinese text (a character's lead byte is one
  // of a few), so few places pass both.
  if (needle.size() >= 2) {
    const std::size_t a = needle.size() > 2 ? 1 : 0, b = needle.size() - 1;
    const __m128i want_a = _mm_set1_epi8(needle[a]), want_b = _mm_set1_epi8(needle[b]);
    const __m128i bit_a = _mm_set1_epi8(static_cast<char>(case_bit(needle[a], either_case)));
    const __m128i bit_b = _mm_set1_epi8(static_cast<char>(case_bit(needle[b], either_case)));
    for (; at + b + 16 <= text.size(); at += 16) {
      const __m128i x = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + a)), bit_a);
      const __m128i y = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + b)), bit_b);
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, want_a), _mm_cmpeq_epi8(y, want_b))));
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(mask));
        if (same_at(text.data() + place, needle, either_case)) return place;
      }
    }
  }
#endif
  if (either_case) {
    for (; at + needle.size() <= text.size(); ++at) {
      if (same_at(text.data() + at, needle, true)) return at;
    }
    return std::string_view::npos;
  }
  // Chinese characters share a few lead bytes, so searches that start from the first byte stop
  // everywhere; the last byte of a character varies most. Short needles keep the recheck cheap.
  const char last = needle.back();
  const std::size_t tail = needle.size() - 1;
  for (at += tail; at < text.size();) {
    const void* hit = std::memchr(text.data() + at, last, text.size() - at);
    if (!hit) break;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (std::memcmp(text.data() + end - tail, needle.data(), tail) == 0) return end - tail;
    at = end + 1;
  }
  return std::string_view::npos;
}

}  // namespace tessomar_common
