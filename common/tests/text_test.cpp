#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "common/card_text.h"
#include "common/ident.h"
#include "common/text_clean.h"

using namespace tessomar_common;

TEST(TextClean, LabelsDisplayAndQuotes) {
  EXPECT_EQ(clean_label("a\tb\x7F" "c\n"), "a␣b␣c␣");
  EXPECT_EQ(clean_label("\u0085x"), "␣x");
  const std::string family = "👨\u200D👩\u200D👧";
  EXPECT_EQ(displayable(family), family);
  EXPECT_EQ(displayable("书\uFEFF名\u200B\u202E\t"), "书·名···");
  EXPECT_EQ(displayable("\u200C"), "\u200C");
  EXPECT_EQ(in_quotes("「序」“好”\t\"x\""), "『序』‘好’␣\"x\"");
}

TEST(CardText, HardBreaks) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\nb", "a  \nb"}, {"a\n\nb", "a\n\nb"}, {"a\r\nb\r\n", "a  \nb"},
      {"a\n \nb", "a\n \nb"}, {"one line", "one line"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(card_text::txt_hard_breaks(c.in), c.out) << c.in;
}

TEST(CardText, WrittenCharsLeaveOutWhiteSpaceOnly) {
  EXPECT_EQ(card_text::written_chars("你好，world 123！"), 12u);
  EXPECT_EQ(card_text::written_chars(" \t\n\u3000"), 0u);
  EXPECT_EQ(card_text::written_chars("a\u00a0b"), 2u);
}

TEST(CardText, TitleOf) {
  struct Case {
    std::string in, title;
  };
  const Case cases[] = {
      {"## 第一章\n正文", "第一章"},
      {"> - 引文", "引文"},
      {"1. 开头", "1. 开头"},
      {"---\n真正的标题", "无题"},
      {"\n  \n  * 列表项", "列表项"},
      {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五六"},
      {"#\ttab", "tab"},
      // A Latin letter takes half the room of a Chinese character, so an English title keeps
      // about as many words: 32 letters, spaces and signs, a colon among them.
      {"She said: it rains all night long", "She said: it rains all night"},
      {"The rain came down all night", "The rain came down all night"},
      {"\u96e8\u591c rain came down", "\u96e8\u591c rain came down"},
      {"exactly thirty-two characters!!!", "exactly thirty-two characters!!!"},
      // A cut inside an English word goes back to the space before it.
      {"The rain came down all night again", "The rain came down all night"},
      {"Supercalifragilisticexpialidocious", "Supercalifragilisticexpialidocio"},
      {"\u96e8\u591c\u96e8\u591c\u96e8\u591c\u96e8\u591c\u96e8\u591c\u96e8\u591c\u96e8\u591c rain",
       "\u96e8\u591c\u96e8\u591c\u96e8\u591c\u96e8\u591c\u96e8\u591c\u96e8\u591c\u96e8\u591c"},
      // A cut just after a space leaves no space at the end.
      {"The rain came down all night    down", "The rain came down all night"},
      {"", "无题"},
      {" \n\t", "无题"},
  };
  for (const auto& c : cases) EXPECT_EQ(card_text::title_of(c.in, 16), c.title) << c.in;
}

TEST(CardText, PiecesBySeparator) {
  auto pieces = card_text::pieces_by("\n\n# 甲\n一\n\n乙段\n\n   \n\n丙\n\n\n", "\n\n");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], (card_text::TitledPiece{"甲", "# 甲\n一"}));
  EXPECT_EQ(pieces[1], (card_text::TitledPiece{"乙段", "乙段"}));
  EXPECT_EQ(pieces[2], (card_text::TitledPiece{"丙", "丙"}));
}

TEST(CardNaming, CombinedNamesAndMarksOnce) {
  EXPECT_EQ(card_naming::combined_card_name(0), "零卡组合");
  EXPECT_EQ(card_naming::combined_card_name(3), "三卡组合");
  EXPECT_EQ(card_naming::combined_card_name(10), "十卡组合");
  EXPECT_EQ(card_naming::combined_card_name(11), "11卡组合");
  std::string once = card_naming::mark_restoring("序章");
  EXPECT_EQ(once, "序章（还原中）");
  EXPECT_EQ(card_naming::mark_restoring(once), once);
  EXPECT_EQ(card_naming::mark_changed_after_combine(card_naming::mark_changed_after_combine("序章")), "序章（组合后改过）");
}

TEST(Ident, FingerprintAndUuid) {
  EXPECT_EQ(fingerprint_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string a = uuid_v4(), b = uuid_v4();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);

  // Ids drawn together are as distinct and as well formed as ids drawn one by one, and come in
  // increasing order with every draw's index once.
  std::vector<std::string> many;
  std::set<std::size_t> draws;
  uuids_v4_in_order(300, [&](std::size_t draw, std::string id) {
    draws.insert(draw);
    many.push_back(std::move(id));
  });
  ASSERT_EQ(many.size(), 300u);
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
  EXPECT_EQ(draws.size(), 300u);
  EXPECT_EQ(*draws.rbegin(), 299u);
  EXPECT_EQ(std::set<std::string>(many.begin(), many.end()).size(), 300u);
  for (const std::string& id : many) {
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id[8], '-') << id;
  }
}

// Framed parts: a number is its eight little-endian bytes, a sized part its length so framed and
// then its bytes; the digest is the same one the hex form spells.
TEST(Ident, FramedPartsHashAsTheirLengthsThenTheirBytes) {
  Sha256 framed;
  framed.add_sized("ab");
  framed.add_number(0x0102030405060708ull);
  framed.add_sized("");
  framed.add("c");
  const std::string bytes = std::string("\x02\0\0\0\0\0\0\0ab", 10) + std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) +
                            std::string(8, '\0') + "c";
  const std::array<unsigned char, 32> digest = framed.digest();
  EXPECT_EQ(hex_of(digest.data(), digest.size()), sha256_hex(bytes));
  EXPECT_EQ(digest, sha256_digest(bytes));
}

// Each thread reuses one hashing state: digests made one after another, of inputs short and long,
// on several threads at once, must each be the digest of its own input alone.
TEST(Ident, DigestsInTurnAndOnThreadsAreEachTheirInputsOwn) {
  const struct {
    std::string input;
    const char* digest;
  } kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  auto check_all = [&] {
    for (int round = 0; round < 3; ++round)
      for (const auto& c : kCases) {
        EXPECT_EQ(sha256_hex(c.input), c.digest) << c.input.size();
        EXPECT_EQ(hex_of(sha256_digest(c.input).data(), 32), c.digest) << c.input.size();
        Sha256 parts;
        parts.add(std::string_view(c.input).substr(0, c.input.size() / 2));
        parts.add(std::string_view(c.input).substr(c.input.size() / 2));
        EXPECT_EQ(parts.hex(), c.digest) << c.input.size();
      }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(check_all);
  check_all();
  for (std::thread& t : threads) t.join();
}
