/*
 * Checks, decodes, encodes, measures and trims UTF-8. Well-formedness is decided by valid_len, and
 * invalid_len says how far to skip where it fails; next joins the two, and the conversions from
 * UTF-8, the offset mappings and the trimming step through text with it, so damaged bytes count
 * alike in them. Functions that return string views give slices of the caller's buffer, which must
 * outlive them. No state is kept between calls: a position is carried by the caller and moved by
 * next.
 */
#include "common/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tessomar_common::utf8 {

namespace {

// Length of the valid sequence starting at `i`, or 0 when the bytes there are not valid UTF-8.
std::size_t valid_len(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = s.size() - i;
  auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
  // Leads C0 and C1 are left out because they could only spell values below 0x80, which take one
  // byte. They reach the final return 0, as do stray continuation bytes and leads from F5 up.
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 3) return 0;
    unsigned char c1 = b(i + 1);
    // After E0 a second byte below A0 would be an overlong form: E0 9F BF would spell 0x7FF, which
    // fits in two bytes.
    if (c == 0xE0 && (c1 < 0xA0 || c1 > 0xBF)) return 0;
    // After ED a second byte from A0 up would spell a surrogate: ED A0 80 would be 0xD800.
    if (c == 0xED && (c1 < 0x80 || c1 > 0x9F)) return 0;
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4) return 0;
    unsigned char c1 = b(i + 1);
    // The same two limits for four bytes: F0 8F BF BF would be an overlong 0xFFFF, and F4 90 80 80
    // would be 0x110000, past the last code point.
    if (c == 0xF0 && (c1 < 0x90 || c1 > 0xBF)) return 0;
    if (c == 0xF4 && (c1 < 0x80 || c1 > 0x8F)) return 0;
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    return 4;
  }
  return 0;
}

// Length of the maximal subpart of an invalid sequence at `i` (at least 1), so that one U+FFFD
// stands for it as the Unicode standard recommends.
std::size_t invalid_len(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t need = 0;
  // These bounds apply to the second byte only, and narrow for the same leads as in valid_len; the
  // two functions must agree on them.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t k = 1;
  for (; k <= need && i + k < s.size(); ++k) {
    unsigned char ck = b(i + k);
    // The byte that breaks the sequence is not consumed, so it is decoded afresh. For E4 BD 41 the
    // loop stops at k = 2: two bytes are skipped and the 41 survives as "A".
    if (k == 1 ? (ck < lo || ck > hi) : (ck & 0xC0) != 0x80) break;
  }
  return k;
}

}  // namespace

bool is_valid(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Records and Markdown are mostly ASCII: skip it eight bytes at a time.
    if (bytes.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      // The mask tests the top bit of each byte, so the machine's byte order does not matter;
      // memcpy allows any alignment.
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    // Chinese text is mostly three-byte characters that need no check beyond their shape.
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // E0 and ED are missing here because their second byte has a narrower range; they go on to
    // valid_len.
    if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && bytes.size() - i >= 3 &&
        (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80 && (static_cast<unsigned char>(bytes[i + 2]) & 0xC0) == 0x80) {
      i += 3;
      continue;
    }
    std::size_t n = valid_len(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Testing before decoding keeps a genuine U+FFFD in the text distinct from damage. The position
// must lie inside the bytes, since the lead byte is read without a bounds check.
char32_t next_valid(std::string_view bytes, std::size_t& pos) {
  if (valid_len(bytes, pos) == 0) return kInvalidChar;
  return next(bytes, pos);
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = valid_len(bytes, i);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += invalid_len(bytes, i);
    }
  }
  return out;
}

char32_t next(std::string_view s, std::size_t& pos) {
  auto b = [&](std::size_t k) -> char32_t { return static_cast<unsigned char>(s[k]); };
  char32_t c = b(pos);
  if (c < 0x80) {
    pos += 1;
    return c;
  }
  // Text from outside (a cut message, a damaged store) can end inside a character or hold stray
  // bytes; decoding it must stay inside the buffer.
  switch (valid_len(s, pos)) {
    case 2: {
      char32_t r = ((c & 0x1F) << 6) | (b(pos + 1) & 0x3F);
      pos += 2;
      return r;
    }
    case 3: {
      // The lead gives four bits and each continuation byte six: E4 BD A0 gives 0x4000 | 0xF40 |
      // 0x20 = 0x4F60.
      char32_t r = ((c & 0x0F) << 12) | ((b(pos + 1) & 0x3F) << 6) | (b(pos + 2) & 0x3F);
      pos += 3;
      return r;
    }
    case 4: {
      char32_t r = ((c & 0x07) << 18) | ((b(pos + 1) & 0x3F) << 12) | ((b(pos + 2) & 0x3F) << 6) |
                   (b(pos + 3) & 0x3F);
      pos += 4;
      return r;
    }
    default:
      pos += invalid_len(s, pos);
      return 0xFFFD;
  }
}

// Precondition: c is a Unicode scalar value. The length is chosen by size alone, so kInvalidChar
// must be handled before it gets here.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encode(char32_t c) {
  std::string out;
  append(out, c);
  return out;
}

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  // Each step consumes at least one byte, so the byte count is an upper bound on the characters.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out += next(text, i);
  return out;
}

std::string from_u32(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append(out, c);
  return out;
}

std::u16string to_u16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next(text, i);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600: its high ten bits 0x3D give D83D, its low ten bits 0x200 give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string from_u16(std::u16string_view text) {
  std::string out;
  // Three bytes per unit is the most needed: a single unit encodes to at most three bytes, and a
  // surrogate pair to four for its two units.
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low surrogate was used up with the high one; without this extra step it would come
      // round again as an unpaired one.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    append(out, c);
  }
  return out;
}

std::size_t count_chars(std::string_view text) {
  // Counted as `next` steps, so counts and offsets agree on invalid text too (one character for
  // each replaced sequence).
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else {
      std::size_t len = valid_len(text, i);
      i += len != 0 ? len : invalid_len(text, i);
    }
  }
  return n;
}

std::string_view take_chars(std::string_view text, std::size_t n) {
  return text.substr(0, char_to_byte(text, n));
}

std::string_view cut_to_bytes(std::string_view text, std::size_t budget) {
  if (text.size() <= budget) return text;
  // text[end] is the first byte left out, and exists because the text is longer than the budget.
  // While it continues a character, the cut would split that character, so it moves back to the
  // lead byte: for 61 E4 BD A0 and a budget of 3, end goes from 3 to 1.
  std::size_t end = budget;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::size_t char_to_byte(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < chars && i < text.size(); ++n) next(text, i);
  return i;
}

std::size_t byte_to_char(std::string_view text, std::size_t byte) {
  // An offset inside a character rounds up, because the cut piece counts as one: byte 2 of a
  // three-byte character gives 1.
  return count_chars(text.substr(0, std::min(byte, text.size())));
}

std::size_t char_to_utf16(std::string_view text, std::size_t chars) {
  std::size_t i = 0, units = 0;
  for (std::size_t n = 0; n < chars && i < text.size(); ++n) units += next(text, i) >= 0x10000 ? 2 : 1;
  return units;
}

std::size_t utf16_to_char(std::string_view text, std::size_t units) {
  std::size_t i = 0, u = 0, n = 0;
  // A character is taken whole, so an offset between the halves of a surrogate pair lands after
  // it: one unit into U+1F600 gives 1. The loop in utf16_to_byte rounds the same way.
  while (u < units && i < text.size()) {
    u += next(text, i) >= 0x10000 ? 2 : 1;
    ++n;
  }
  return n;
}

std::size_t byte_to_utf16(std::string_view text, std::size_t byte) {
  std::size_t i = 0, units = 0;
  while (i < byte && i < text.size()) units += next(text, i) >= 0x10000 ? 2 : 1;
  return units;
}

std::size_t utf16_length(std::string_view valid) {
  const auto starts = [](unsigned char b) -> std::size_t { return ((b & 0xC0) != 0x80 ? 1 : 0) + (b >= 0xF0 ? 1 : 0); };
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t units = 0, i = 0;
  // A character may straddle two words: each byte is counted by its own bits, without looking at
  // its neighbours.
  for (; i + 8 <= valid.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, valid.data() + i, 8);
    // A byte continues a character when its top bits are 10; one of 11110xxx starts a pair.
    const std::uint64_t continuing = w & ~(w << 1) & kHigh;
    // Each shift brings a lower bit of a byte up to its top bit; bits that spill into the next
    // byte land low and are masked off. A word of two four-byte characters has six continuing
    // bytes and two such leads, so it adds 8 - 6 + 2 = 4 units.
    const std::uint64_t four = w & (w << 1) & (w << 2) & (w << 3) & kHigh;
    units += 8 - static_cast<std::size_t>(std::popcount(continuing)) + static_cast<std::size_t>(std::popcount(four));
  }
  for (; i < valid.size(); ++i) units += starts(static_cast<unsigned char>(valid[i]));
  return units;
}

std::size_t utf16_to_byte(std::string_view text, std::size_t units) {
  std::size_t i = 0, u = 0;
  while (u < units && i < text.size()) u += next(text, i) >= 0x10000 ? 2 : 1;
  return i;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // The start is remembered because next moves i past the character being tested.
    std::size_t at = i;
    if (!is_white_space(next(text, i))) return text.substr(at);
  }
  return text.substr(text.size());
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // Decoding moves a copy, since end must drop to the start of a white space character, not past
    // it.
    std::size_t pos = start;
    if (!is_white_space(next(text, pos))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view trim_lines(std::string_view text) {
  // Trimming the end first empties a text of nothing but white space, so the loop below then finds
  // no LF and stops at once.
  text = trim_end(text);
  std::size_t first = 0;
  while (true) {
    const std::size_t lf = text.find('\n', first);
    if (lf == std::string_view::npos || !is_blank(text.substr(first, lf - first))) break;
    first = lf + 1;
  }
  return text.substr(first);
}

bool is_blank(std::string_view text) { return trim_start(text).empty(); }

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    // A CR that ends the text without an LF stays: "a\r\nb\r" gives "a" and "b\r".
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

std::size_t carry_through_change(std::string_view before, std::string_view after, std::size_t chars) {
  const std::u32string old_text = to_u32(before);
  const std::u32string new_text = to_u32(after);
  const std::size_t at = std::min(chars, old_text.size());
  std::size_t head = 0;
  while (head < old_text.size() && head < new_text.size() && old_text[head] == new_text[head]) ++head;
  std::size_t tail = 0;
  // Subtracting head keeps the common end from overlapping the common start in either text: for
  // "aa" to "aaa", head is 2 and tail stays 0.
  while (tail < old_text.size() - head && tail < new_text.size() - head &&
         old_text[old_text.size() - 1 - tail] == new_text[new_text.size() - 1 - tail]) {
    ++tail;
  }
  // This test comes first so that a position right where text was inserted stays before it: from
  // "ab" to "aXb", position 1 stays 1, where the next test would give 2.
  if (at <= head) return at;
  // From "abcd" to "abXYZd", head is 2 and tail 1, so position 3 becomes 3 - 3 + 5 = 5, still just
  // before the "d".
  if (at >= old_text.size() - tail) return at - (old_text.size() - tail) + (new_text.size() - tail);
  return std::min(at, new_text.size() - tail);
}

}  // namespace tessomar_common::utf8
