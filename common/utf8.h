#pragma once
// UTF-8 text helpers. A "character" is a Unicode scalar value; byte budgets and byte offsets count
// UTF-8 bytes; offsets in Qt's strings count UTF-16 units. Every conversion between these counts
// goes through the functions here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_common::utf8 {

bool is_valid(std::string_view bytes);
// The bytes as text, every invalid sequence replaced by U+FFFD (one per maximal invalid subpart).
std::string lossy(std::string_view bytes);

// Decodes the character at `pos` and moves `pos` past it; an invalid or truncated sequence gives
// U+FFFD and is passed over as one maximal invalid subpart, never reading past the end.
char32_t next(std::string_view text, std::size_t& pos);
// What `next_valid` returns where the bytes are not valid UTF-8.
inline constexpr char32_t kInvalidChar = 0xFFFFFFFF;
// `next` for bytes not known to be valid: kInvalidChar (and `pos` unmoved) where they are not.
char32_t next_valid(std::string_view bytes, std::size_t& pos);
void append(std::string& out, char32_t c);
std::string encode(char32_t c);

std::u32string to_u32(std::string_view text);
std::string from_u32(std::u32string_view text);
std::u16string to_u16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string from_u16(std::u16string_view text);

std::size_t count_chars(std::string_view text);
// The first `n` characters (all of the text when it is shorter).
std::string_view take_chars(std::string_view text, std::size_t n);
// The longest prefix of whole characters that fits in `budget` bytes.
std::string_view cut_to_bytes(std::string_view text, std::size_t budget);

// Offset conversions over valid UTF-8; an offset past the end maps to the end.
std::size_t char_to_byte(std::string_view text, std::size_t chars);
std::size_t byte_to_char(std::string_view text, std::size_t byte);
std::size_t char_to_utf16(std::string_view text, std::size_t chars);
std::size_t utf16_to_char(std::string_view text, std::size_t units);
std::size_t byte_to_utf16(std::string_view text, std::size_t byte);
std::size_t utf16_to_byte(std::string_view text, std::size_t units);
// byte_to_utf16(text, text.size()) counted eight bytes at a time without decoding: a long card's
// length in the editor's units is wanted on the window's thread. Valid UTF-8 only (the count of
// bytes that start a character, two for those of four bytes).
std::size_t utf16_length(std::string_view valid);

// Where a position of `chars` characters into `before` lies in `after`, the same text with one
// stretch replaced: before the stretch it stays, after it moves by the stretch's change of length,
// inside it it keeps its distance from the stretch's start as far as the new stretch reaches.
std::size_t carry_through_change(std::string_view before, std::string_view after, std::size_t chars);

// Unicode White_Space: U+0009–U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);
// The Unicode simple lower-case mapping of one character (one character to one character; a
// character without a lower-case form maps to itself).
char32_t to_lower(char32_t c);
// Every character of valid UTF-8 mapped by `to_lower`; invalid sequences become U+FFFD first.
std::string to_lower(std::string_view text);
// Whether `to_lower` maps some other character to `c`: only then can a text and its lower-case form
// differ where one of them holds `c`.
bool is_lower_of_another(char32_t c);
// Unicode full case folding of valid UTF-8 (invalid sequences become U+FFFD first): two texts
// that differ only in case fold to the same text ("Straße" and "STRASSE" both give "strasse").
std::string case_fold(std::string_view text);
// The Unicode Alphabetic property (letters of every script, CJK ideographs included).
bool is_alphabetic(char32_t c);
// A number: general category Nd, Nl or No (digits of every script, Ⅻ, ½, ①).
bool is_number(char32_t c);
// U+0000–U+001F and U+007F–U+009F.
bool is_control(char32_t c);

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
// Without the blank lines at its start and the white space at its end: the first line that holds
// something keeps its indentation (which makes a Markdown code block).
std::string_view trim_lines(std::string_view text);
bool is_blank(std::string_view text);

// Lines cut at LF; a CR right before the LF goes with it; a final LF starts no extra line.
std::vector<std::string_view> lines(std::string_view text);

}  // namespace tessomar_common::utf8
