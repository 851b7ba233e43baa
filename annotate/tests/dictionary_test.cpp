/*
 * Checks the dictionary from two sides: fixed counts over the built-in text, and small
 * hand-written texts passed to `Dict::parse` for the rules on unreadable lines, numbering and
 * flags. The counts tie the tests to the embedded data, so adding, removing or reclassifying a
 * marker there means revising them. The small texts use made-up words and classes, and their
 * results depend only on the parsing code.
 */
#include "annotate/dictionary.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/utf8.h"

namespace tessomar_annotate {
namespace {

// Walks the entries once to tally them, then compares the tallies with the tables that `parse`
// derived from the same entries.
TEST(MetadiscourseDictionary, TheBuiltInDictionaryHoldsEveryMarkerOnce) {
  const Dict& dict = Dict::shared();
  ASSERT_EQ(dict.entries.size(), 710u);
  std::size_t plain = 0, two_part = 0, unclassified = 0, multi_class = 0, single_char = 0, senses = 0;
  std::set<std::string> heads, tails;
  std::map<std::string, std::size_t> by_category, by_first_sense;
  for (const Entry& e : dict.entries) {
    (e.parts.size() == 1 ? plain : two_part)++;
    if (e.parts.size() == 2) {
      heads.insert(e.parts[0]);
      tails.insert(e.parts[1]);
    }
    unclassified += e.unclassified;
    multi_class += e.multi_class;
    single_char += e.parts.size() == 1 && tessomar_common::utf8::count_chars(e.parts[0]) == 1;
    senses += e.senses.size();
    for (const Sense& s : e.senses) ++by_category[s.category];
    // Counts each entry once, under its first sense, whereas `by_category` counts every sense.
    ++by_first_sense[e.senses.front().category];
    EXPECT_TRUE(e.examples.empty()) << e.word;
  }
  // Plain and two-part markers add up to the 710 entries.
  EXPECT_EQ(plain, 488u);
  EXPECT_EQ(two_part, 222u);
  EXPECT_EQ(heads.size(), 58u);
  EXPECT_EQ(tails.size(), 49u);
  std::size_t heads_plain = 0, tails_plain = 0;
  // Every head is a part of some entry and so has a number; the same holds for the tails below.
  for (const std::string& h : heads) heads_plain += dict.whole[*dict.piece_id(h)].has_value();
  for (const std::string& t : tails) tails_plain += dict.whole[*dict.piece_id(t)].has_value();
  EXPECT_EQ(heads_plain, 31u);
  EXPECT_EQ(tails_plain, 17u);
  // The 488 plain markers, 27 heads and 32 tails that are not plain make 547, so exactly one
  // repeat is folded away by the shared numbering.
  EXPECT_EQ(dict.pieces.size(), 546u);
  EXPECT_EQ(dict.max_piece_chars, 8u);
  EXPECT_EQ(unclassified, 15u);
  EXPECT_EQ(multi_class, 8u);
  EXPECT_EQ(single_char, 19u);
  // With 710 entries, 24 senses are second or later ones.
  EXPECT_EQ(senses, 734u);
  EXPECT_EQ(by_category.size(), 33u);
  // The difference from the next count, 132 against 128, is the four times this category appears
  // in a sense after the first.
  EXPECT_EQ(by_category["条件式"], 132u);
  EXPECT_EQ(by_first_sense["条件式"], 128u);
  EXPECT_EQ(by_category["表强调"], 61u);
  EXPECT_EQ(by_first_sense["表强调"], 55u);

  // A trailing gap mark leaves a plain marker whose word keeps the mark.
  auto official = dict.piece_id("官方说法");
  ASSERT_TRUE(official && dict.whole[*official]);
  EXPECT_EQ(dict.entries[*dict.whole[*official]].word, "官方说法……");
  // The same address shows that a second call returns the existing object and parses nothing
  // again.
  EXPECT_EQ(&Dict::shared(), &dict);
}

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<std::vector<std::string>> parts;  // of the entries read, in order
};

// Each case compares the whole list of parts, so a line wrongly kept shows as clearly as one
// wrongly dropped. Where several lines share a case, the readable ones must survive their
// unreadable neighbours. The array row for 乙 stops after its senses, which shows that the marks
// and examples may be absent in that form too.
TEST(MetadiscourseDictionary, LinesThatCannotBeReadAreLeftOut) {
  // A valid sense shared by the cases, so that a line fails only for the fault its case names.
  const std::string sense = "[[\"甲类\",\"乙\",\"丙\"]]";
  const std::vector<ParseCase> cases = {
      {"blanks, a carriage return and ideographic spaces around the object",
       "  {\"w\":\"甲\",\"c\":" + sense + "}\r\n\u3000{\"w\":\"乙\",\"c\":" + sense + "}\u3000\n", {{"甲"}, {"乙"}}},
      {"empty lines and lines of blanks", "\n   \n{\"w\":\"甲\",\"c\":" + sense + "}\n\t\n", {{"甲"}}},
      {"a last line without a line feed", "{\"w\":\"甲\",\"c\":" + sense + "}", {{"甲"}}},
      {"a gap mark alone, or two of them", "{\"w\":\"……\",\"c\":" + sense + "}\n{\"w\":\"甲……乙……丙\",\"c\":" + sense + "}",
       {}},
      {"a gap mark at the end", "{\"w\":\"甲……\",\"c\":" + sense + "}", {{"甲"}}},
      {"a two-part marker", "{\"w\":\"甲……乙\",\"c\":" + sense + "}", {{"甲", "乙"}}},
      {"no sense, or only senses of two", "{\"w\":\"甲\",\"c\":[]}" "\n" "{\"w\":\"乙\",\"c\":[[\"a\",\"b\"]]}", {}},
      {"a sense of two after one of three is skipped", "{\"w\":\"甲\",\"c\":[[\"a\",\"b\",\"c\"],[\"d\",\"e\"]]}", {{"甲"}}},
      {"marks: 2 is read, true, negative or 256 are not",
       "{\"w\":\"甲\",\"c\":" + sense + ",\"u\":2}\n{\"w\":\"乙\",\"c\":" + sense + ",\"u\":true}\n{\"w\":\"丙\",\"c\":" +
           sense + ",\"x\":-1}\n{\"w\":\"丁\",\"c\":" + sense + ",\"x\":256}",
       {{"甲"}}},
      {"a repeated key, also an unknown one",
       "{\"w\":\"甲\",\"w\":\"乙\",\"c\":" + sense + "}\n{\"w\":\"丙\",\"c\":" + sense + ",\"z\":1,\"z\":2}", {}},
      {"unknown keys are skipped", "{\"w\":\"甲\",\"note\":[1,{}],\"c\":" + sense + "}", {{"甲"}}},
      {"missing or mistyped w and c",
       "{\"c\":" + sense + "}\n{\"w\":\"甲\"}\n{\"w\":1,\"c\":" + sense + "}\n{\"w\":\"乙\",\"c\":3}", {}},
      {"an example lacking its sentence makes the line unreadable",
       "{\"w\":\"甲\",\"c\":" + sense + ",\"e\":[{\"a\":\"某\",\"t\":\"《书》\"}]}", {}},
      {"a row and an example written as arrays",
       "[\"甲\"," + sense + ",0,0,[[\"某\",\"《书》\",\"甲说。\"]]]\n[\"乙\"," + sense + "]", {{"甲"}, {"乙"}}},
      {"not JSON, or more after the value", "{\"w\":\"甲\",\n{\"w\":\"乙\",\"c\":" + sense + "} x", {}},
  };
  // The trace puts the case name into a failure message, as the loop itself would not tell which
  // text was parsed.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Dict dict = Dict::parse(c.text);
    std::vector<std::vector<std::string>> parts;
    for (const Entry& e : dict.entries) parts.push_back(e.parts);
    EXPECT_EQ(parts, c.parts);
  }
}

// Six lines arranged so that texts recur in different roles: 因为 is head, plain marker twice, then
// head again, and 所以 is first a tail and then plain.
TEST(MetadiscourseDictionary, PiecesAreNumberedOnceAndTheLastPlainMarkerWins) {
  Dict dict = Dict::parse("{\"w\":\"因为……所以\",\"c\":[[\"语篇\",\"衔接\",\"推论式\"]]}\n"
                          "{\"w\":\"所以\",\"c\":[[\"语篇\",\"衔接\",\"推论式\"]]}\n"
                          "{\"w\":\"因为\",\"c\":[[\"语篇\",\"衔接\",\"推论式\"]],\"e\":[{\"a\":\"某\",\"t\":\"《书》\",\"s\":\"因为下雨。\"}]}\n"
                          "{\"w\":\"因为\",\"c\":[[\"人际\",\"强调\",\"表强调\"],[\"语篇\",\"衔接\",\"推论式\"]]}\n"
                          "{\"w\":\"甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午\",\"c\":[[\"话\",\"话\",\"话\"]]}\n"
                          "{\"w\":\"因为……就\",\"c\":[[\"语篇\",\"衔接\",\"推论式\"]]}");
  ASSERT_EQ(dict.entries.size(), 6u);
  EXPECT_EQ(dict.pieces, (std::vector<std::string>{"因为", "所以", "甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午", "就"}));
  EXPECT_EQ(dict.whole[0], 3u);  // the second plain 因为 replaced the first
  EXPECT_EQ(dict.whole[1], 1u);
  // Both two-part markers hang under piece 0 in line order, untouched by the plain 因为 entries
  // between them.
  EXPECT_EQ(dict.heads[0], (std::vector<std::uint32_t>{0, 5}));
  // The tail 所以 shares number 1 with the plain marker of the same text.
  EXPECT_EQ(dict.tail_id(0), 1u);
  EXPECT_EQ(dict.tail_id(5), 3u);
  EXPECT_EQ(dict.tail_id(1), std::nullopt);
  EXPECT_EQ(dict.max_piece_chars, kMaxPieceChars);  // the 17-character piece is stored, never looked for
  // Its senses lie in 人际 and 语篇; entry 2 has a single sense, so it cannot differ from itself.
  EXPECT_TRUE(dict.entries[3].multi_class);
  EXPECT_FALSE(dict.entries[2].multi_class);
  // Class, subclass and category are all 话, which is what sets the flag.
  EXPECT_TRUE(dict.entries[4].unclassified);
  EXPECT_FALSE(dict.entries[3].unclassified);
  EXPECT_EQ(dict.entries[2].examples, (std::vector<Example>{{"某", "《书》", "因为下雨。"}}));

  // With no readable line the tables stay empty and the longest length keeps its starting 0.
  Dict empty = Dict::parse("not a dictionary\n");
  EXPECT_TRUE(empty.entries.empty() && empty.pieces.empty());
  EXPECT_EQ(empty.max_piece_chars, 0u);
}

}  // namespace
}  // namespace tessomar_annotate
