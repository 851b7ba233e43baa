/*
 * Checks the UTF-8 helpers in two ways: against tables of inputs with known results, and against
 * each other where two helpers must agree. The tables lean on the edges, such as cut sequences,
 * positions inside a character and code points next to a class boundary. Lossy decoding is the
 * common ground for bad input, since walking, converting and cleaning must replace the same bytes
 * with the same number of U+FFFD.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/text_clean.h"
#include "common/utf8.h"

using namespace tessomar_common;

TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  // One replacement stands for the longest start of a character that could still have been
  // completed. E6 B1 is such a start and gives one; ED cannot be followed by A0, and C0 can start
  // nothing, so there each byte gives its own.
  const Case cases[] = {
      {"abc", true, "abc"},
      {"汉字", true, "汉字"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", false, "a\uFFFD" "b"},
      {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xE6\xB1", false, "\uFFFD"},                  // truncated: one replacement
      {"\xC0\xAF", false, "\uFFFD\uFFFD"},            // overlong
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
      // Long ASCII runs are skipped in blocks; a fault right after a block, or a character
      // that straddles one, must still be seen.
      {"abcdefgh\xFF", false, "abcdefgh\uFFFD"},
      {"abcdefg\xE6\xB1\x89hijklmnop", true, "abcdefg\xE6\xB1\x89hijklmnop"},
      {"abcdefg\xE6\xB1zzzzzzzz", false, "abcdefg\uFFFDzzzzzzzz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(utf8::lossy(c.bytes), c.lossy) << c.bytes;
  }
}

// Decoding has to stop at the end of the view even when a lead byte promises more: F0 alone
// announces four bytes and has one.
TEST(Utf8, WalksStayInsideCutAndInvalidText) {
  struct Case {
    std::string bytes;
    std::u32string chars;
  } cases[] = {
      {"\xF0", U"\uFFFD"},                      // a lone lead byte at the end
      {"ab\xF0\x9D\x84", U"ab\uFFFD"},            // a four-byte character cut after three
      {"\xE6\xB1", U"\uFFFD"},
      {"\xC3", U"\uFFFD"},
      {"\x80\xBF", U"\uFFFD\uFFFD"},              // stray continuation bytes
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF0\x9D\x84\x9E", U"\U0001D11E"},
  };
  for (const Case& c : cases) {
    // Each text fills its own heap block exactly, so a read past its end is caught by the sanitizer.
    auto block = std::make_unique<char[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), block.get());
    // The view has no terminating zero behind it, unlike a std::string, so a helper that looks one
    // byte too far leaves the block.
    std::string_view text(block.get(), c.bytes.size());
    EXPECT_EQ(utf8::to_u32(text), c.chars) << c.bytes;
    EXPECT_EQ(utf8::count_chars(text), c.chars.size()) << c.bytes;
    EXPECT_EQ(utf8::from_u32(utf8::to_u32(text)), utf8::lossy(text)) << c.bytes;
    // The count and the offsets must step alike: "ab" and a cut three-byte rest are three
    // characters, and character 3 lies at byte 5, the end.
    EXPECT_EQ(utf8::char_to_byte(text, c.chars.size()), text.size()) << c.bytes;
    // Trimming returns the original bytes, faults included, while the two cleaners below re-encode
    // and so give the lossy form.
    EXPECT_EQ(utf8::trim(text), text) << c.bytes;
    EXPECT_EQ(clean_label(text), utf8::lossy(text)) << c.bytes;
    EXPECT_EQ(in_quotes(text), utf8::lossy(text)) << c.bytes;
  }
}

TEST(Utf8, CountsCutsAndOffsets) {
  // The characters start at bytes 0, 1, 4 and 8 and at UTF-16 units 0, 1, 2 and 4, the emoji
  // taking two units. So "b" is character 3, byte 8 and unit 4 in the conversions below.
  const std::string s = "a汉😀b";  // 1 + 3 + 4 + 1 bytes; 4 chars; 5 UTF-16 units
  EXPECT_EQ(utf8::count_chars(s), 4u);
  EXPECT_EQ(utf8::take_chars(s, 2), "a汉");
  EXPECT_EQ(utf8::take_chars(s, 10), s);
  // A cut never splits a character: 汉 ends at byte 4, so a limit of 3 drops it, and a limit of 7
  // drops the emoji that ends at 8.
  EXPECT_EQ(utf8::cut_to_bytes(s, 3), "a");
  EXPECT_EQ(utf8::cut_to_bytes(s, 4), "a汉");
  EXPECT_EQ(utf8::cut_to_bytes(s, 7), "a汉");
  EXPECT_EQ(utf8::char_to_utf16(s, 3), 4u);
  EXPECT_EQ(utf8::utf16_to_char(s, 4), 3u);
  EXPECT_EQ(utf8::char_to_byte(s, 3), 8u);
  EXPECT_EQ(utf8::byte_to_char(s, 8), 3u);
  EXPECT_EQ(utf8::byte_to_utf16(s, 8), 4u);
  EXPECT_EQ(utf8::utf16_to_byte(s, 4), 8u);
  EXPECT_EQ(utf8::utf16_to_byte(s, 99), s.size());
  EXPECT_EQ(utf8::from_u16(utf8::to_u16(s)), s);
  EXPECT_EQ(utf8::from_u32(utf8::to_u32(s)), s);
  // A lone surrogate has no UTF-8 form and becomes U+FFFD. The literal is split because a hex
  // escape would take the "b" as one more digit.
  EXPECT_EQ(utf8::from_u16(u"a\xD800" "b"), "a\uFFFD" "b");
}

TEST(Utf8, TheUtf16LengthCountedByWordsIsTheDecodedOne) {
  // Lengths around the eight-byte steps, characters of every width straddling them.
  const std::string pieces[] = {"", "a", "汉", "é", "😀", "abcdefg", "abcdefgh", "一二三四五", "a😀b😀c", "\u3000\n",
                                "ab汉😀é\n\tx", std::string(7, 'x') + "😀", std::string(6, 'x') + "汉字"};
  for (const std::string& a : pieces) {
    for (const std::string& b : pieces) {
      // With a on both sides, b starts at an offset set by a's length. "abcdefg" before "汉" puts
      // that character on bytes 7 to 9, across the first eight-byte step.
      const std::string text = a + b + a;
      EXPECT_EQ(utf8::utf16_length(text), utf8::byte_to_utf16(text, text.size())) << text;
      EXPECT_EQ(utf8::utf16_length(text), utf8::to_u16(text).size()) << text;
    }
  }
}

TEST(Utf8, WhiteSpaceIsTheUnicodeTable) {
  const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000,
                            0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) EXPECT_TRUE(utf8::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Several of these sit beside or look like white space: U+200B directly follows the white
  // U+200A, and U+200B, U+180E and U+FEFF are invisible without being in the table.
  const char32_t not_white[] = {0x08, 0x1F, 0x200B, 0x180E, 0xFEFF, U'a', U'汉'};
  for (char32_t c : not_white) EXPECT_FALSE(utf8::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // U+009F is the last control of its block; U+00A0 right after it is white space but no control.
  EXPECT_TRUE(utf8::is_control(0x9F));
  EXPECT_FALSE(utf8::is_control(0xA0));
  EXPECT_EQ(utf8::trim("\u3000 正文\u00A0\n"), "正文");
  // Blank lines go from the start, the first line's indentation stays.
  EXPECT_EQ(utf8::trim_lines(" \n\t\r\n    code\n  x \n\n"), "    code\n  x");
  EXPECT_EQ(utf8::trim_lines("  \n \t"), "");
  EXPECT_TRUE(utf8::is_blank(" \t\u3000"));
}

TEST(Utf8, AlphabeticAndNumberClasses) {
  struct Case {
    char32_t c;
    bool alphabetic;
    bool number;
  };
  // The two classes overlap. 〇 and Ⅻ are letter-like numbers and belong to both, while digits,
  // fractions and circled numbers are numbers only.
  const Case cases[] = {
      {U'a', true, false},  {U'Z', true, false},   {U'é', true, false},     {U'中', true, false},
      {U'〇', true, true},  {U'Ⅻ', true, true},    {U'7', false, true},     {U'７', false, true},
      {U'½', false, true},  {U'①', false, true},   {U'٣', false, true},     {U'，', false, false},
      {U'©', false, false}, {U' ', false, false},  {U'\U0001F600', false, false},
      {U'\u0903', true, false},  // a spacing vowel sign: Alphabetic though not a letter
      {U'\U00030000', true, false}, {U'\U0010FFFF', false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::is_alphabetic(c.c), c.alphabetic) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(utf8::is_number(c.c), c.number) << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(Utf8, LinesDropCrBeforeLfAndFinalEmptyLine) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(utf8::lines("a\r\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(utf8::lines("a\n\nb"), (V{"a", "", "b"}));
  // A CR without an LF after it is ordinary text and ends no line.
  EXPECT_EQ(utf8::lines("a\rb"), (V{"a\rb"}));
  // Empty text has no lines at all, rather than one empty line.
  EXPECT_EQ(utf8::lines(""), V{});
}

TEST(Utf8, SimpleLowerCaseMapping) {
  struct Case {
    char32_t in;
    char32_t out;
  };
  // The mapping is one character to one character, so İ gives a plain i without its combining dot,
  // and ß stays.
  const Case cases[] = {
      {U'A', U'a'},         {U'z', U'z'},         {U'1', U'1'},
      {U'À', U'à'},         {U'×', U'×'},         {U'Þ', U'þ'},          // U+00D7 sits inside a cased block
      {U'Ā', U'ā'},         {U'ā', U'ā'},         {U'İ', U'i'},          // alternating pairs; dotted I
      {U'Σ', U'σ'},         {U'Ω', U'ω'},         {U'Д', U'д'},          // Greek and Cyrillic
      {U'Ա', U'ա'},         {U'Ａ', U'ａ'},        {U'Ⅻ', U'ⅻ'},          // Armenian, full-width, numerals
      {U'\U00010400', U'\U00010428'},             {U'K', U'k'},          // Deseret; the Kelvin sign
      {U'汉', U'汉'},        {U'ß', U'ß'},         {U'\U0001F600', U'\U0001F600'},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8::to_lower(c.in), c.out) << static_cast<std::uint32_t>(c.in);
  EXPECT_EQ(utf8::to_lower("Hello ÀÉÎ Straße ΣΟΦΙΑ 汉字"), "hello àéî straße σοφια 汉字");
  EXPECT_EQ(utf8::to_lower("A\xFF" "B"), "a\uFFFD" "b");
}

// Builds the expected answer from to_lower itself, over every code point up to U+10FFFF, so the
// two functions cannot drift apart.
TEST(Utf8, TellsTheCharactersOthersLowerTo) {
  std::vector<bool> target(0x110000, false);
  // This pass must finish before any comparison, because a target can lie below its source: the
  // Kelvin sign U+212A lowers to k, U+006B.
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (utf8::to_lower(c) != c) target[utf8::to_lower(c)] = true;
  }
  // ASSERT stops at the first mismatch; EXPECT could report over a million.
  for (char32_t c = 0; c < 0x110000; ++c) ASSERT_EQ(utf8::is_lower_of_another(c), target[c]) << static_cast<std::uint32_t>(c);
}

// Folding is for comparing, not showing, and may lengthen text: ß becomes ss and İ becomes i with
// a combining dot, where to_lower gives one character. Final ς joins σ, and small Cherokee letters
// fold to the capitals.
TEST(Utf8, FullCaseFolding) {
  EXPECT_EQ(utf8::case_fold("Straße"), utf8::case_fold("STRASSE"));
  EXPECT_EQ(utf8::case_fold("ΣΟΦΙΑ σοφιας µ"), "σοφια σοφιασ μ");
  EXPECT_EQ(utf8::case_fold("İ ﬁ Ꭰ ꭰ"), "i\u0307 fi Ꭰ Ꭰ");
  EXPECT_EQ(utf8::case_fold("Note 汉字"), "note 汉字");
}

TEST(Utf8, APositionIsCarriedThroughAChangedStretch) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
    std::size_t at;
    std::size_t want;
  } cases[] = {
      {"before a change further on", "雨夜。后来", "雨夜。那后来", 2, 2},
      {"after an insertion before it", "雨夜。后来", "那个雨夜。后来", 3, 5},
      {"after a deletion before it", "那个雨夜。后来", "雨夜。后来", 5, 3},
      {"inside a replaced stretch, within the new one", "甲乙丙丁戊", "甲子丑寅卯辰戊", 2, 2},
      {"inside a replaced stretch longer than the new one", "甲乙丙丁戊", "甲子戊", 3, 2},
      {"at the end", "雨夜", "那雨夜", 2, 3},
      {"the same text", "雨夜", "雨夜", 1, 1},
      {"past the end counts as the end", "雨夜", "雨夜了", 9, 2},
      {"everything replaced", "abc", "", 2, 0},
  };
  // Positions count characters, and what before and after share at both ends stays put. For 甲乙丙丁戊
  // to 甲子戊 at 3, the shared start is 1 long and the position lies 2 into the replaced stretch; the
  // new stretch has only 1, so the result is 1 + 1 = 2.
  for (const Case& c : cases) {
    EXPECT_EQ(tessomar_common::utf8::carry_through_change(c.before, c.after, c.at), c.want) << c.name;
  }
}
