#pragma once
// The proofreading checker: finds slips in a card body by fixed rules, holds back what the
// author's own rules forbid, and answers suggestions that can all be applied together.
//
// Ranges count Unicode code points of the body. The suggestions answered are in body order and
// never overlap (an empty range, an insertion, may touch its neighbours); where two rules find
// overlapping slips, the longer finding is kept and carries the other's reason too.
//
// The built-in rules:
// - half- and full-width punctuation mixed in one sentence ("散步,天气很好。"): in a Chinese
//   sentence (more Chinese characters than English words) the half-width marks that have a
//   full-width form become full-width, elsewhere such full-width marks half-width;
// - a half-width , ; : ? or ! in a Chinese sentence even where it has no full-width mark
//   ("你好!我是新来的"). Either way a half-width mark stays where it belongs to Latin text: between
//   Latin letters or digits ("1,000", "9:30", "Hello, world"), after English words ("Thank you!")
//   unless Chinese text follows right after it ("Mary Johnson，欢迎"), in code (fenced blocks,
//   `spans`), formulas ($…$, $$…$$), half-width brackets holding only Latin text, digits and
//   symbols ("f(x, y)", "print("hello, world")") and web addresses. A pair of round brackets
//   changes width as a whole or not at all; a sentence of English words alone takes no full-width
//   mark ("Thank you， see you." gets a half-width comma);
// - 的, 地 and 得 written for one another, and a word, phrase or function character written twice
//   in a row (usage.h);
// - characters confused by shape or sound, and words that say a thing twice (wording.h);
// - a doubled punctuation mark or English word ("，，", "the the");
// - a card that sometimes puts a space between Chinese characters and Latin letters or digits and
//   sometimes not: the minority follows the majority;
// - quotation marks and brackets left open or closed without an opening within a paragraph: a
//   missing closing mark is inserted at the paragraph's end, a stray closing mark is removed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "insight/reason.h"

namespace tessomar_insight::proofread {

// How many characters a suggestion's row shows on either side of its range.
inline constexpr std::size_t kAroundChars = 8;

// One suggestion: replace the body's code points [start, end) by `advice`.
struct Finding {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string original;  // the body's text in the range
  std::string advice;    // empty: delete the range
  // Why, one reason per rule that found it (several where overlapping findings were merged).
  std::vector<Reason> why;
  bool operator==(const Finding&) const = default;
};

// One rule of the author's: never touch the wording `when` (no `never`), or never change it into
// `never`. `label` names the rule where a held-back finding is shown.
struct AuthorRule {
  std::string when;
  std::optional<std::string> never;
  std::string label;
};

// A finding the author's rules held back.
struct HeldBack {
  std::string original;
  std::string advice;
  std::string rule;
  bool protect = false;  // the rule protects the wording; else it forbids this very change
  bool operator==(const HeldBack&) const = default;
};

struct Checked {
  std::vector<Finding> findings;
  std::vector<HeldBack> held_back;
};

// What the built-in rules find, in body order, overlaps not yet resolved.
std::vector<Finding> builtin_findings(std::string_view body);

// Sorts the findings by start (an insertion before a replacement at the same place, a longer
// replacement before a shorter one) and drops each that overlaps one kept before it, adding its
// reason to the kept one's.
std::vector<Finding> without_overlaps(std::vector<Finding> findings);

// The text on either side of the code points [start, end) of `text`: up to `chars` characters,
// not across a line break. A suggestion's row shows it so the author can tell which of several
// like marks the suggestion means.
struct Around {
  std::string before;
  std::string after;
  bool operator==(const Around&) const = default;
};
Around around(std::u32string_view text, std::uint64_t start, std::uint64_t end, std::size_t chars = kAroundChars);

// The built-in findings, those the rules forbid held back, the rest without overlaps.
Checked check(std::string_view body, const std::vector<AuthorRule>& rules);

// Holds back the findings the rules forbid: a rule without `never` holds back every finding that
// touches an occurrence of its wording; a rule with `never` holds back a finding inside an
// occurrence of its wording that would turn that occurrence into exactly `never`.
Checked apply_rules(std::string_view body, std::vector<Finding> findings, const std::vector<AuthorRule>& rules);

}  // namespace tessomar_insight::proofread
