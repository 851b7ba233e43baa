// The proofreading checker on a table of sentences: each case is judged by the text the author gets
// after accepting every suggestion, and every answer must be applicable as a whole.

#include "insight/proofread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "common/utf8.h"

namespace {

namespace proofread = tessomar_insight::proofread;
namespace utf8 = tessomar_common::utf8;
using proofread::AuthorRule;
using proofread::Finding;

// The suggestions must be ordered, must not overlap, must lie inside the body and must quote it;
// answers the body with all of them applied.
std::string applied(const std::string& body, const std::vector<Finding>& findings) {
  const std::u32string text = utf8::to_u32(body);
  std::string out;
  std::uint64_t at = 0;
  for (const Finding& f : findings) {
    EXPECT_LE(at, f.start) << body;
    EXPECT_LE(f.start, f.end) << body;
    EXPECT_LE(f.end, text.size()) << body;
    if (at > f.start || f.start > f.end || f.end > text.size()) return "(unusable)";
    EXPECT_EQ(f.original, utf8::from_u32(text.substr(f.start, f.end - f.start))) << body;
    EXPECT_FALSE(f.why.empty()) << body;
    out += utf8::from_u32(text.substr(at, f.start - at)) + f.advice;
    at = f.end;
  }
  return out + utf8::from_u32(text.substr(at));
}

struct Case {
  const char* name;
  std::string body;
  std::string corrected;
  std::size_t findings;
};

TEST(Proofread, SentencesComeOutCorrected) {
  const Case cases[] = {
      {"doubled particle", "\u6211\u4eec\u7684\u7684\u670b\u53cb\u6765\u4e86\u3002",  // 我们的的朋友来了。
       "\u6211\u4eec\u7684\u670b\u53cb\u6765\u4e86\u3002", 1},
      {"tripled particle", "\u597d\u4e86\u4e86\u4e86\u3002", "\u597d\u4e86\u3002", 1},  // 好了了了。
      {"reduplicated pair", "\u7684\u7684\u786e\u786e\u5982\u6b64\u3002",                // 的的确确如此。
       "\u7684\u7684\u786e\u786e\u5982\u6b64\u3002", 0},
      {"ordinary reduplication", "\u6162\u6162\u770b\u770b\u3002", "\u6162\u6162\u770b\u770b\u3002", 0},  // 慢慢看看。
      {"half-width comma in a Chinese sentence with full-width marks",
       "\u4ed6\u8bf4,\u4f60\u597d\uff0c\u518d\u89c1\u3002",  // 他说,你好，再见。
       "\u4ed6\u8bf4\uff0c\u4f60\u597d\uff0c\u518d\u89c1\u3002", 1},
      {"half-width marks in a Chinese sentence with no full-width mark", "\u4ed6\u8bf4,\u4f60\u597d,\u518d\u89c1",
       "\u4ed6\u8bf4\uff0c\u4f60\u597d\uff0c\u518d\u89c1", 2},
      {"half-width comma before a full stop", "\u6563\u6b65,\u5929\u6c14\u5f88\u597d\u3002",  // 散步,天气很好。
       "\u6563\u6b65\uff0c\u5929\u6c14\u5f88\u597d\u3002", 1},
      {"time and thousands between digits", "\u5230\u4e86 9:30\uff0c\u82b1\u4e86 1,200 \u5143\u3002",
       "\u5230\u4e86 9:30\uff0c\u82b1\u4e86 1,200 \u5143\u3002", 0},  // 到了 9:30，花了 1,200 元。
      {"full-width mark in an English sentence", "Wait\uff0c really!", "Wait, really!", 1},
      {"thousands separator stays", "\u4ef7\u683c\u662f1,000\u5143\uff0c\u5f88\u8d35\u3002",  // 价格是1,000元，很贵。
       "\u4ef7\u683c\u662f1,000\u5143\uff0c\u5f88\u8d35\u3002", 0},
      {"doubled comma in a mixed sentence becomes one full-width comma",
       "\u4ed6\u6765\u4e86,,\u6211\u4eec\u8d70\u5427\uff01",  // 他来了,,我们走吧！
       "\u4ed6\u6765\u4e86\uff0c\u6211\u4eec\u8d70\u5427\uff01", 1},
      {"doubled particle and a mixed mark in one sentence",
       "\u6211\u4eec\u7684\u7684\u670b\u53cb,\u6765\u4e86\uff01",  // 我们的的朋友,来了！
       "\u6211\u4eec\u7684\u670b\u53cb\uff0c\u6765\u4e86\uff01", 2},
      {"doubled English word", "I saw the the cat.", "I saw the cat.", 1},
      {"doubled word across case", "The the end.", "The end.", 1},
      {"grammatical doubling", "He had had enough.", "He had had enough.", 0},
      {"spaces: the card mostly spaces",
       "\u6211\u7528 Linux \u5199\u4f5c\uff0c\u4e5f\u7528Mac \u548c Qt\u3002",  // 我用 Linux 写作，也用Mac 和 Qt。
       "\u6211\u7528 Linux \u5199\u4f5c\uff0c\u4e5f\u7528 Mac \u548c Qt\u3002", 1},
      {"spaces: a tie goes to no space", "\u4ed6\u7528 Linux\uff0c\u6211\u7528Mac\u3002",  // 他用 Linux，我用Mac。
       "\u4ed6\u7528Linux\uff0c\u6211\u7528Mac\u3002", 1},
      {"spaces: consistent card", "\u7b2c 3 \u7ae0\u548c\u7b2c 4 \u7ae0", "\u7b2c 3 \u7ae0\u548c\u7b2c 4 \u7ae0", 0},
      {"unclosed quotation mark", "\u4ed6\u8bf4\uff1a\u201c\u4f60\u597d\u3002\n\u597d\u3002",  // 他说：“你好。\n好。
       "\u4ed6\u8bf4\uff1a\u201c\u4f60\u597d\u3002\u201d\n\u597d\u3002", 1},
      {"stray closing mark", "\u4f60\u597d\u300d\u518d\u89c1\u3002", "\u4f60\u597d\u518d\u89c1\u3002", 1},  // 你好」再见。
      {"bracket left open inside title marks", "\u300a\u4e66\u540d\uff08\u4e0a\u300b\u5f88\u597d\u3002",  // 《书名（上》很好。
       "\u300a\u4e66\u540d\uff08\u4e0a\uff09\u300b\u5f88\u597d\u3002", 1},
      {"round brackets of two widths close each other", "\uff08\u4f60\u597d)\uff0c\u518d\u89c1\u3002",  // （你好)，再见。
       "\uff08\u4f60\u597d\uff09\uff0c\u518d\u89c1\u3002", 1},
      {"a stray mark that is also of the wrong width is removed", "\u4ed6\u8bf4)\u4f60\u597d\uff0c\u518d\u89c1\u3002",
       "\u4ed6\u8bf4\u4f60\u597d\uff0c\u518d\u89c1\u3002", 1},  // 他说)你好，再见。
      {"apostrophe", "It\u2019s the students\u2019 day.", "It\u2019s the students\u2019 day.", 0},
      {"two marks left open close in order", "\u300c\u300e\u4f60\u597d", "\u300c\u300e\u4f60\u597d\u300f\u300d", 1},
      {"characters beyond the basic plane keep their places", "\U0002000b\u7684\u7684\U0002000b,\u597d\uff01",
       "\U0002000b\u7684\U0002000b\uff0c\u597d\uff01", 2},
      {"empty body", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const proofread::Checked checked = proofread::check(c.body, {});
    EXPECT_EQ(applied(c.body, checked.findings), c.corrected);
    EXPECT_EQ(checked.findings.size(), c.findings);
    EXPECT_TRUE(checked.held_back.empty());
  }
}

TEST(Proofread, OverlapsKeepTheLongerAndItsNeighbours) {
  const auto f = [](std::uint64_t s, std::uint64_t e, std::string code) {
    return Finding{s, e, "", "x", {{std::move(code), {}}}};
  };
  struct OverlapCase {
    const char* name;
    std::vector<Finding> in;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;
    std::string first_why;
  };
  const OverlapCase cases[] = {
      {"contained", {f(2, 3, "b"), f(1, 5, "a")}, {{1, 5}}, "ab"},
      {"crossing", {f(1, 4, "a"), f(3, 6, "b"), f(6, 7, "c")}, {{1, 4}, {6, 7}}, "ab"},
      {"same range", {f(2, 3, "a"), f(2, 3, "b")}, {{2, 3}}, "ab"},
      {"insertion inside", {f(1, 4, "a"), f(2, 2, "b")}, {{1, 4}}, "ab"},
      {"insertion at both edges", {f(1, 4, "a"), f(1, 1, "b"), f(4, 4, "c")}, {{1, 1}, {1, 4}, {4, 4}}, "b"},
      {"touching", {f(3, 5, "b"), f(1, 3, "a")}, {{1, 3}, {3, 5}}, "a"},
      {"same reason told once", {f(1, 3, "a"), f(2, 3, "a")}, {{1, 3}}, "a"},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Finding> out = proofread::without_overlaps(c.in);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const Finding& k : out) ranges.emplace_back(k.start, k.end);
    EXPECT_EQ(ranges, c.kept);
    ASSERT_FALSE(out.empty());
    std::string codes;
    for (const tessomar_insight::Reason& r : out.front().why) codes += r.code;
    EXPECT_EQ(codes, c.first_why);
  }
}

TEST(Proofread, AuthorRulesHoldFindingsBack) {
  const std::string body = "\u6211\u4eec\u7684\u7684\u670b\u53cb,\u6765\u4e86\uff01";  // 我们的的朋友,来了！
  const std::string doubled = "\u7684\u7684", one = "\u7684";
  struct RuleCase {
    const char* name;
    std::vector<AuthorRule> rules;
    std::vector<proofread::HeldBack> held;
    std::size_t left;
  };
  const RuleCase cases[] = {
      {"protect the doubled wording", {{doubled, std::nullopt, "R"}}, {{doubled, one, "R", true}}, 1},
      {"never this very change", {{doubled, one, "R"}}, {{doubled, one, "R", false}}, 1},
      {"never a change seen in a longer wording", {{"\u6211\u4eec" + doubled, "\u6211\u4eec" + one, "R"}},
       {{doubled, one, "R", false}}, 1},
      {"never another change", {{doubled, "\u4e4b", "R"}}, {}, 2},
      {"protecting other wording", {{"\u6765\u4e86", std::nullopt, "R"}}, {}, 2},
      {"protecting the whole sentence", {{body, std::nullopt, "R"}},
       {{doubled, one, "R", true}, {",", "\uff0c", "R", true}}, 0},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const proofread::Checked checked = proofread::check(body, c.rules);
    EXPECT_EQ(checked.held_back, c.held);
    EXPECT_EQ(checked.findings.size(), c.left);
  }
  // An insertion right before a protected wording leaves it untouched; one inside it touches it.
  const std::string quoted = "\u201c\u4f60\u597d";  // “你好
  EXPECT_EQ(proofread::check(quoted, {{"\u4f60\u597d", std::nullopt, "R"}}).findings.size(), 1u);
  EXPECT_EQ(proofread::check(quoted + "\u554a", {{"\u597d\u554a", std::nullopt, "R"}}).findings.size(), 1u);
  EXPECT_EQ(proofread::check(quoted, {{"\u4f60\u597d\u201d", std::nullopt, "R"}}).findings.size(), 1u);
}

// A table of sentences, one a line: a mistake is written ⟦as written|as it should be⟧. A mistake
// counts as found when accepting every suggestion gives exactly the corrected sentence; a clean
// sentence with any suggestion is a false alarm. A line "# ---- name ----" starts a category, other
// lines starting with # are notes. The misses, the false alarms and the figures of each category
// are printed.
struct Score {
  std::size_t mistakes = 0, found = 0, clean = 0, alarms = 0;
  double recall() const { return mistakes == 0 ? 1.0 : double(found) / double(mistakes); }
  double false_alarms() const { return clean == 0 ? 0.0 : double(alarms) / double(clean); }
};

struct TableScore {
  Score total;
  std::vector<std::pair<std::string, Score>> categories;
};

TableScore score_table(const char* path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  const std::string open = "\u27e6", bar = "|", close = "\u27e7", header = "# ---- ", header_end = " ----";
  Score total;
  std::vector<std::pair<std::string, Score>> categories;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(header, 0) == 0 && line.size() > header.size() + header_end.size() &&
        line.compare(line.size() - header_end.size(), header_end.size(), header_end) == 0) {
      categories.emplace_back(line.substr(header.size(), line.size() - header.size() - header_end.size()), Score{});
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    std::string body, corrected;
    bool marked = false;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t o = line.find(open, at);
      if (o == std::string::npos) {
        body += line.substr(at);
        corrected += line.substr(at);
        break;
      }
      const std::size_t b = line.find(bar, o), c = line.find(close, o);
      EXPECT_TRUE(b != std::string::npos && c != std::string::npos && b < c) << "unreadable row: " << line;
      if (b == std::string::npos || c == std::string::npos || b > c) return {};
      body += line.substr(at, o - at) + line.substr(o + open.size(), b - o - open.size());
      corrected += line.substr(at, o - at) + line.substr(b + 1, c - b - 1);
      at = c + close.size();
      marked = true;
    }
    if (categories.empty()) categories.emplace_back("(no category)", Score{});
    Score& category = categories.back().second;
    const std::vector<Finding> findings = proofread::check(body, {}).findings;
    const std::string got = applied(body, findings);
    if (marked) {
      ++total.mistakes, ++category.mistakes;
      if (got == corrected) {
        ++total.found, ++category.found;
      } else {
        std::printf("missed: %s -> %s\n", body.c_str(), got.c_str());
      }
    } else {
      ++total.clean, ++category.clean;
      if (!findings.empty()) {
        ++total.alarms, ++category.alarms;
        std::printf("false alarm: %s -> %s (%s)\n", body.c_str(), got.c_str(), findings.front().why.front().code.c_str());
      }
    }
  }
  for (const auto& [name, s] : categories) {
    if (s.mistakes > 0) std::printf("  %-60s found %zu of %zu\n", name.c_str(), s.found, s.mistakes);
    if (s.clean > 0) std::printf("  %-60s false alarms %zu of %zu\n", name.c_str(), s.alarms, s.clean);
  }
  std::printf("recall %.3f (%zu of %zu mistakes), false alarms %.3f (%zu of %zu clean sentences)\n", total.recall(),
              total.found, total.mistakes, total.false_alarms(), total.alarms, total.clean);
  return {total, std::move(categories)};
}

// A table's figures against its floors: enough sentences of both kinds, recall at least
// `recall_floor`, no false alarm.
void expect_scores(const char* path, std::size_t mistakes, std::size_t clean, double recall_floor) {
  const Score s = score_table(path).total;
  ASSERT_GE(s.mistakes, mistakes);
  ASSERT_GE(s.clean, clean);
  EXPECT_GE(s.recall(), recall_floor);
  EXPECT_EQ(s.alarms, 0u);
}

// The table of sentences the checker's rules were built beside. Floors at what the checker
// reaches on it (0.949 and 0.000).
TEST(Proofread, TableOfCommonMistakes) { expect_scores(TSM_PROOFREAD_TABLE, 100, 100, 0.94); }

// A table written from a usage guide, apart from the rules: what the checker reaches on sentences
// it was not built beside (0.923 and 0.000; 0.934 once comparisons and results after a one-character
// verb or adjective took 得).
TEST(Proofread, TableFromAUsageGuide) { expect_scores(TSM_USAGE_GUIDE_TABLE, 150, 100, 0.92); }

// A table written before the rules for its kinds were widened (an idiom or a reduplicated word
// before 的 and a verb, 的 and 得 before a complement, 得 before a verb, characters written twice in
// words no list names) and scored first with the rules as they stood (0.673 and 0.000); the
// widening then read its misses, so its figure now (0.953 and 0.000) is the rules' reach on their
// kinds, no longer a held-out one (0.963 since the same).
TEST(Proofread, TableWrittenBeforeTheRulesWereWidened) { expect_scores(TSM_HELD_OUT_TABLE, 100, 50, 0.95); }

// A table written before the rules for characters confused by shape or sound, words that say a
// thing twice, the particles' forms the first rules missed, a word's last character once more
// after an adverb and a half-width full stop ending a Chinese sentence, and scored first with the
// rules as they stood (0.062, one false alarm in 144: 见过的最大的鱼). The rules were then built
// beside it, so each kind's floor is their reach on it; every kind keeps at least ten mistakes.
TEST(Proofread, TableOfConfusionsAndRepeats) {
  const TableScore t = score_table(TSM_CONFUSION_TABLE);
  const std::pair<std::string_view, double> floors[] = {
      {"己, 已 and 巳 confused", 1.0},
      {"在 and 再 confused", 1.0},
      {"做 and 作 confused", 1.0},
      {"象 and 像 confused", 1.0},
      {"即 and 既 confused", 1.0},
      {"Other characters of the list confused", 1.0},
      {"Words that say a thing twice", 1.0},
      {"的, 地 and 得 where the first rules missed", 0.93},
      {"A word's last character written once more after an adverb", 0.9},
      {"A half-width full stop ending a Chinese sentence", 1.0},
  };
  for (const auto& [name, s] : t.categories) {
    if (s.mistakes == 0) continue;
    SCOPED_TRACE(name);
    const auto floor = std::find_if(std::begin(floors), std::end(floors), [&](const auto& f) { return f.first == name; });
    ASSERT_NE(floor, std::end(floors)) << "a kind without its floor";
    EXPECT_GE(s.mistakes, 10u);
    EXPECT_GE(s.recall(), floor->second);
  }
  EXPECT_GE(t.total.clean, 100u);
  EXPECT_EQ(t.total.alarms, 0u);
}

// A table of the same kinds written after those rules and kept apart from them: its first score,
// 0.827 (43 of 52) and no false alarm in 50, is the rules' reach on sentences they never saw.
TEST(Proofread, TableOfConfusionsWrittenAfterTheRules) { expect_scores(TSM_CONFUSION_HELD_OUT_TABLE, 50, 50, 0.82); }

// A suggestion of the new kinds says why in the values its reason names, and the author's rules
// hold it back like any other.
TEST(Proofread, ConfusionsAndRepeatsSayWhyAndYieldToTheAuthor) {
  const std::string body = "\u4ed6\u5df1\u7ecf\u8d70\u4e86\uff0c\u5927\u7ea6\u4e94\u70b9\u5de6\u53f3\u3002";  // 他己经走了，大约五点左右。
  const proofread::Checked checked = proofread::check(body, {});
  ASSERT_EQ(checked.findings.size(), 2u);
  const Finding& confused = checked.findings[0];
  EXPECT_EQ(confused.original, "\u5df1");  // 己
  EXPECT_EQ(confused.advice, "\u5df2");    // 已
  ASSERT_EQ(confused.why.size(), 1u);
  EXPECT_EQ(confused.why[0].code, "char_confused");
  const std::vector<std::pair<std::string, std::string>> confused_args{
      {"written", "\u5df1"}, {"want", "\u5df2"}, {"word", "\u5df2\u7ecf"}};  // 已经
  EXPECT_EQ(confused.why[0].args, confused_args);
  const Finding& redundant = checked.findings[1];
  EXPECT_EQ(redundant.original, "\u5de6\u53f3");  // 左右 goes
  EXPECT_EQ(redundant.advice, "");
  ASSERT_EQ(redundant.why.size(), 1u);
  EXPECT_EQ(redundant.why[0].code, "word_redundant");
  const std::vector<std::pair<std::string, std::string>> redundant_args{
      {"phrase", "\u5927\u7ea6\u2026\u5de6\u53f3"}, {"drop", "\u5de6\u53f3"}};  // 大约…左右
  EXPECT_EQ(redundant.why[0].args, redundant_args);

  // The author's own wording and the author's refusal of this very change.
  const proofread::Checked kept = proofread::check(body, {{"\u5df1\u7ecf", std::nullopt, "R"}});
  EXPECT_EQ(kept.held_back, (std::vector<proofread::HeldBack>{{"\u5df1", "\u5df2", "R", true}}));
  EXPECT_EQ(kept.findings.size(), 1u);
  const proofread::Checked refused = proofread::check(body, {{"\u4e94\u70b9\u5de6\u53f3", "\u4e94\u70b9", "R"}});
  EXPECT_EQ(refused.held_back, (std::vector<proofread::HeldBack>{{"\u5de6\u53f3", "", "R", false}}));
}

}  // namespace
