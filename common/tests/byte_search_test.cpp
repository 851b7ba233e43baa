#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/byte_search.h"

namespace {

using tessomar_common::find_bytes;

// The plain answer: each place in turn, a lower-case ASCII letter of the needle matching its
// capital too when asked.
std::size_t plain_find(std::string_view text, std::string_view needle, std::size_t from, bool either_case) {
  for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; same && i < needle.size(); ++i) {
      const char n = needle[i], t = text[at + i];
      same = t == n || (either_case && n >= 'a' && n <= 'z' && t == n - 32);
    }
    if (same) return at;
  }
  return std::string_view::npos;
}

}  // namespace

// Texts of Chinese, ASCII of both cases and stray bytes, searched for needles cut out of them (and
// changed in case) and for ones that are not there, from every kind of starting place: the fast
// search gives the first place the plain one gives, at every length around its 16-byte steps.
TEST(ByteSearch, FindsTheFirstPlaceAPlainSearchFinds) {
  const std::string pieces[] = {"卡", "片", "，", "a", "B", "z", "Q", "k", "\xE2\x84\xAA", "\xFF", " ", "1"};
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t parts = rng() % 40;
    for (std::size_t i = 0; i < parts; ++i) text += pieces[rng() % std::size(pieces)];
    for (int ask = 0; ask < 8; ++ask) {
      std::string needle;
      if (!text.empty() && ask % 2 == 0) {
        const std::size_t at = rng() % text.size();
        needle = text.substr(at, 1 + rng() % 20);
      } else {
        const std::size_t n = 1 + rng() % 6;
        for (std::size_t i = 0; i < n; ++i) needle += pieces[rng() % std::size(pieces)];
      }
      for (char& c : needle) {
        if (c >= 'A' && c <= 'Z' && rng() % 2 == 0) c = static_cast<char>(c + 32);
      }
      const std::size_t from = text.empty() ? 0 : rng() % (text.size() + 2);
      for (const bool either : {false, true}) {
        EXPECT_EQ(find_bytes(text, needle, from, either), plain_find(text, needle, from, either))
            << "text " << text << " needle " << needle << " from " << from << " either " << either;
      }
    }
  }
}

// Only lower-case letters of the needle stand for their capitals: a capital, a digit or a byte
// beyond ASCII matches itself alone (the bit that tells cases apart is not a wildcard).
TEST(ByteSearch, EitherCaseIsForLowerCaseLettersOnly) {
  const std::string filler(40, '.');
  struct Case {
    std::string text, needle;
    bool found;
  } cases[] = {
      {"xAbCy", "abc", true}, {"xabcy", "aBc", false}, {"xaBcy", "aBc", true}, {"x@y", "`", false},
      {"x[y", "{", false},    {"x\xC1y", "\xE1", false}, {"x1y", "\x11", false}, {"XYZ", "xyz", true},
  };
  for (const Case& c : cases) {
    // At the start, and after enough bytes that the search takes its 16-byte steps.
    for (const std::string& text : {c.text, filler + c.text + filler}) {
      EXPECT_EQ(find_bytes(text, c.needle, 0, true) != std::string_view::npos, c.found) << c.text << " / " << c.needle;
    }
  }
}
