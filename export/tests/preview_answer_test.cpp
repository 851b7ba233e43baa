// The typeset preview's answer as the window reads it.

#include "export/preview_answer.h"

#include <gtest/gtest.h>

#include "common/tests/support.h"

namespace {

namespace fs = std::filesystem;
using exporter::preview::Answer;
using exporter::preview::PageLink;
using exporter::preview::read_answer;
using exporter::preview::Rules;
using tessomar_common::strict_json::parse;

// Every test starts with a fresh directory holding page-1.png to page-3.png, so a count above
// three points at an image that does not exist. The files contain just the text "png", so a
// passing case shows that an image's content is not decoded.
class PreviewAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 3; ++n) tsm_test::write_file(dir_ / ("page-" + std::to_string(n) + ".png"), "png");
  }
  // An empty result means read_answer refused the value. Text that does not parse fails the test
  // instead, so each case has to be valid for the parser, and the object with "pages" twice gets
  // through it and is turned down by read_answer.
  std::optional<Answer> read(std::string_view text, Rules rules = Rules::book) {
    auto value = parse(text);
    EXPECT_TRUE(value) << text;
    auto read = read_answer(*value, dir_.path(), rules);
    if (!read) return std::nullopt;
    return std::move(read).value();
  }
  tsm_test::TempDir dir_;
};

TEST_F(PreviewAnswer, PagesMustBeACountOfImagesThatExist) {
  struct Case {
    const char* answer;
    std::optional<std::size_t> pages;
  };
  // The count has to be written as an integer: 3.0 is refused although it equals 3, while 0 is a
  // valid answer without pages. 18446744073709551615 is the largest 64-bit unsigned value, where
  // adding one would wrap to 0.
  const Case cases[] = {
      {R"({"pages": 3})", 3},
      {R"({"pages": 0})", 0},
      {R"({"pages": 3.0})", std::nullopt},
      {R"({"pages": -1})", std::nullopt},
      {R"({"pages": "3"})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([3])", std::nullopt},
      {R"({"pages": 4})", std::nullopt},
      {R"({"pages": 18446744073709551615})", std::nullopt},
      {R"({"pages": 1, "pages": 1})", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Answer> got = read(c.answer);
    ASSERT_EQ(got.has_value(), c.pages.has_value()) << c.answer;
    if (got) {
      EXPECT_EQ(got->pages.size(), *c.pages) << c.answer;
    }
  }
  EXPECT_EQ(read(R"({"pages": 2})")->pages.back(), dir_ / "page-2.png");
  // A link standing where a page should be is no page image.
  fs::remove(dir_ / "page-2.png");
  // The link's target is a real page image, so a check that followed links would accept it. The
  // old file has to go first because create_symlink fails on an existing path.
  fs::create_symlink(dir_ / "page-1.png", dir_ / "page-2.png");
  EXPECT_FALSE(read(R"({"pages": 2})"));
}

TEST_F(PreviewAnswer, BookAndCardDifferOnlyWhereTheRecordSays) {
  const char* text = R"({"pages": 1, "words": 12, "unreadable": [{"id": "x", "title": "t", "why": "w"}], "page_w": 800, "page_h": 1132})";
  std::optional<Answer> book = read(text, Rules::book);
  std::optional<Answer> card = read(text, Rules::card);
  ASSERT_TRUE(book && card);
  // The text has no "truncated" key: under the book rules that reads as true, under the card rules
  // as false. The card also drops the word count and the unreadable list that the book keeps.
  EXPECT_TRUE(book->truncated);
  EXPECT_FALSE(card->truncated);
  EXPECT_EQ(book->words, 12u);
  EXPECT_EQ(card->words, 0u);
  EXPECT_EQ(book->skipped.size(), 1u);
  EXPECT_TRUE(card->skipped.empty());
  EXPECT_EQ(book->page_size, (std::pair<std::uint32_t, std::uint32_t>{800, 1132}));
  // For a card only a real boolean counts, so the string "yes" leaves the flag false.
  EXPECT_FALSE(read(R"({"pages": 0, "truncated": "yes"})", Rules::card)->truncated);
  EXPECT_TRUE(read(R"({"pages": 0, "truncated": true})", Rules::card)->truncated);
  // The size needs both sides as positive integers that fit 32 bits; 4294967296 is one too many. A
  // bad size is left out while the answer itself still stands.
  for (const char* size : {R"({"pages": 1, "page_w": 800})", R"({"pages": 1, "page_w": 0, "page_h": 5})",
                           R"({"pages": 1, "page_w": 8.0, "page_h": 5})", R"({"pages": 1, "page_w": 4294967296, "page_h": 5})"})
    EXPECT_EQ(read(size)->page_size, std::nullopt) << size;
}

TEST_F(PreviewAnswer, MalformedLinksAreLeftOutAndTheRestKept) {
  // A link may pass the page's edge by a rounding error: 0.5 + 0.5004 = 1.0004 is kept, 0.5 +
  // 0.502 = 1.002 is dropped. Link pages count from 1 and are not held to "pages", so page 9
  // survives in an answer of one page.
  std::optional<Answer> got = read(R"({"pages": 1, "links": [
      {"url": "https://a", "page": 1, "x": 0.5, "y": 0, "w": 0.5004, "h": 1},
      {"url": "https://b", "page": 1, "x": 0.5, "y": 0, "w": 0.502, "h": 0.1},
      {"url": "https://c", "page": 0, "x": 0, "y": 0, "w": 0.1, "h": 0.1},
      {"url": "", "page": 1, "x": 0, "y": 0, "w": 0.1, "h": 0.1},
      {"url": "https://d", "page": 1, "x": "0", "y": 0, "w": 0.1, "h": 0.1},
      {"url": "https://e", "page": 1, "x": 0, "y": 0, "w": 0, "h": 0.1},
      {"url": "https://f", "page": 2.0, "x": 0, "y": 0, "w": 0.1, "h": 0.1},
      "https://g",
      {"url": "https://j", "url": "https://k", "page": 1, "x": 0, "y": 0, "w": 0.1, "h": 0.1},
      {"url": "mailto:h", "page": 9, "x": 0, "y": 0.25, "w": 1, "h": 0.5},
      {"url": "https://i", "page": 9, "x": 0.1, "y": 0.1, "w": 0.1, "h": 0.1}]})");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->links.size(), 3u);
  EXPECT_EQ(got->links[0].url, "https://a");
  // These fractions are exact in binary, so comparing floats for equality is reliable here.
  EXPECT_EQ(got->links[1], (PageLink{"mailto:h", 9, 0.0f, 0.25f, 1.0f, 0.5f}));
  const exporter::preview::LinksByPage by_page = exporter::preview::group_by_page(got->links);
  ASSERT_EQ(by_page.size(), 2u);
  EXPECT_EQ(by_page.at(9).size(), 2u);
  // Grouping keeps the answer's order within a page, so the link to i follows the mailto one.
  EXPECT_EQ(by_page.at(9)[1].url, "https://i");
}

TEST_F(PreviewAnswer, LeftOutCardsAreNamedEvenWithoutATitle) {
  // A blank title is replaced by the last eight characters of the id, so 0123456789abcdef gives
  // 89abcdef, and by a question mark when there is no id. Ideographic spaces are trimmed too, and
  // even the bare 7 yields an entry, so the number of skipped cards stays right.
  std::optional<Answer> got = read(R"({"pages": 0, "unreadable": [
      {"id": "0123456789abcdef", "title": "  ", "why": "bad"},
      {"why": "no id"},
      {"id": "short", "title": " \u3000T\u3000 "},
      7]})");
  ASSERT_TRUE(got);
  using Entry = std::pair<std::string, std::string>;
  EXPECT_EQ(got->skipped, (std::vector<Entry>{{"(\u65e0\u6807\u9898\u00b789abcdef)", "bad"},
                                               {"(\u65e0\u6807\u9898\u00b7?)", "no id"},
                                               {"T", ""},
                                               {"(\u65e0\u6807\u9898\u00b7?)", ""}}));
}

TEST(PreviewArguments, AWidthOrNothing) {
  EXPECT_TRUE(exporter::preview::page_width_args(std::nullopt).empty());
  EXPECT_EQ(exporter::preview::page_width_args(660), (std::vector<std::string>{"--page-width-px", "660"}));
}

}  // namespace
