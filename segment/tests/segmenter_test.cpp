#include "segment/segmenter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/utf8.h"

namespace tessomar_segment {
namespace {

struct Case {
  std::string text;
  std::vector<std::pair<std::string, std::string>> tagged;
  std::vector<std::tuple<std::string, std::size_t, std::size_t>> tokens;
};

// The table Python's jieba made (segment/tests/make_reference.py).
std::vector<Case> reference() {
  std::ifstream in(TSM_SEGMENT_REFERENCE);
  std::vector<Case> cases;
  for (std::string line; std::getline(in, line);) {
    const auto record = nlohmann::json::parse(line);
    Case c{record.at("text").get<std::string>(), {}, {}};
    for (const auto& w : record.at("tag")) c.tagged.emplace_back(w.at(0), w.at(1));
    for (const auto& w : record.at("tokenize")) c.tokens.emplace_back(w.at(0), w.at(1), w.at(2));
    cases.push_back(std::move(c));
  }
  return cases;
}

// The words are consecutive views that cover the text exactly.
template <class Words>
void expect_covers(std::string_view text, const Words& words) {
  const char* at = text.data();
  for (const auto& w : words) {
    ASSERT_FALSE(w.text.empty());
    ASSERT_EQ(w.text.data(), at);
    at += w.text.size();
  }
  EXPECT_EQ(at, text.data() + text.size());
}

TEST(Segmenter, TagAndTokenizeEqualPythonJieba) {
  const std::vector<Case> cases = reference();
  ASSERT_GT(cases.size(), 600u);
  const Segmenter& seg = segmenter();
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> tagged;
    for (const TaggedWord& w : seg.tag(c.text)) tagged.emplace_back(w.text, w.tag);
    EXPECT_EQ(tagged, c.tagged) << "tag: " << c.text;
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> tokens;
    for (const Token& t : seg.tokenize(c.text)) tokens.emplace_back(t.text, t.start, t.end);
    EXPECT_EQ(tokens, c.tokens) << "tokenize: " << c.text;
  }
}

TEST(Segmenter, BytesThatAreNotUtf8StayCovered) {
  const std::string text = std::string("中文\xff\xfe") + "abc\xe4\xb8" + std::string("\0x", 2) + "测试\xe4";
  const Segmenter& seg = segmenter();
  const auto tagged = seg.tag(text);
  expect_covers(text, tagged);
  const auto tokens = seg.tokenize(text);
  expect_covers(text, tokens);
  // Each bad sequence is one character wherever places are counted.
  EXPECT_EQ(tokens.back().text, "\xe4");
  EXPECT_EQ(tokens.back().end, 13u);
  EXPECT_EQ(tagged.back().tag, "x");
}

TEST(Segmenter, KnowsTheDictionaryWordsOnly) {
  // Words of the dictionary; a run the hidden-Markov guessing joins (玩地, as in 我们玩地很开心),
  // a prefix of a longer word (中华人民共和), text that is not UTF-8 and the empty text are not.
  const std::pair<std::string, bool> cases[] = {
      {"扫地", true},   {"地位", true},  {"的士", true},        {"的", true},   {"玩地", false},
      {"地风", false},  {"中华人民共和", false}, {"中华人民共和国", true}, {"\xe4\xb8", false}, {"", false},
  };
  const Segmenter& seg = segmenter();
  for (const auto& [word, known] : cases) EXPECT_EQ(seg.knows(word), known) << word;
}

TEST(Segmenter, RoutesWeighTheDictionaryReadings) {
  const Segmenter& seg = segmenter();
  // Where every word of the cut is the dictionary's, the route ends where the cut's words end.
  for (const std::string text : {"我们已经讨论了这个问题", "比赛即将开始", "作者的创作"}) {
    SCOPED_TRACE(text);
    std::vector<std::size_t> cut;
    for (const Token& t : seg.tokenize(text)) {
      ASSERT_TRUE(seg.knows(t.text)) << t.text;
      cut.push_back(t.end);
    }
    EXPECT_EQ(seg.route(tessomar_common::utf8::to_u32(text)).ends, cut);
  }
  // A slip reads far less likely than its mending, and a character set apart loses its word.
  const Segmenter::Route mended = seg.route(U"他已经走了"), slip = seg.route(U"他己经走了");
  EXPECT_GT(mended.weight, slip.weight + 5);
  const Segmenter::Route apart = seg.route(U"他已经走了", 1);
  EXPECT_EQ(apart.ends, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  EXPECT_LT(apart.weight, mended.weight);
  EXPECT_EQ(seg.route(U"").ends, std::vector<std::size_t>{});
  EXPECT_EQ(seg.route(U"").weight, 0);
}

// CTest runs every case in a process of its own, where nothing has built the segmenter yet.
TEST(Segmenter, FirstUseFromManyThreadsBuildsOneSegmenter) {
  if (segmenter_ready()) GTEST_SKIP() << "the segmenter was built by an earlier case of this process";
  std::vector<const Segmenter*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &segmenter(); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::set<const Segmenter*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_TRUE(segmenter_ready());
}

}  // namespace
}  // namespace tessomar_segment
