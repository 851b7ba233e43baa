#include "desktop/editor/markdown_scopes.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <string>

#include "common/utf8.h"

namespace tessomar_desktop::editor {
namespace {

namespace utf8 = tessomar_common::utf8;

// The scopes that cover the whole of `piece` (its first occurrence in `text`).
std::vector<Scope> scopes_over(MarkdownScopes& tree, const std::u16string& text, std::u16string_view piece) {
  const std::size_t at = text.find(piece);
  EXPECT_NE(at, std::u16string::npos);
  const auto s = static_cast<std::uint32_t>(at);
  const auto e = static_cast<std::uint32_t>(at + piece.size());
  std::vector<Scope> out;
  for (const ScopeRange& r : tree.scopes(0, static_cast<std::uint32_t>(text.size()))) {
    if (r.start <= s && r.end >= e) out.push_back(r.scope);
  }
  return out;
}

// Pieces larger than any text of these tests: the text parsed as one.
constexpr std::uint32_t kWhole = 1U << 30;

// `tree` holds the scopes a fresh parse of the whole of `text` gives.
void expect_as_fresh(MarkdownScopes& tree, const std::u16string& text, int round) {
  MarkdownScopes fresh(kWhole);
  fresh.reset(text);
  const auto all = static_cast<std::uint32_t>(text.size());
  ASSERT_EQ(tree.scopes(0, all), fresh.scopes(0, all)) << "round " << round;
}

bool has(const std::vector<Scope>& scopes, Scope s) { return std::find(scopes.begin(), scopes.end(), s) != scopes.end(); }

TEST(MarkdownScopes, GivesEachConstructItsScope) {
  const std::u16string text = utf8::to_u16(
      "# 第一章 雨夜\n\n"
      "她说 *轻轻地* 和 **重重地**，还有 `printf` 一词。\n\n"
      "- 第一项\n"
      "1. 编号项\n\n"
      "```cpp\nint main() {}\n```\n\n"
      "见 [砚舟](https://example.org/a) 一文。\n");
  MarkdownScopes tree;
  tree.reset(text);
  struct Case {
    const char* piece;
    Scope scope;
    bool expected;
  };
  const Case cases[] = {
      {"第一章 雨夜", Scope::title, true},
      {"#", Scope::punctuation_special, true},
      {"轻轻地", Scope::emphasis, true},
      {"重重地", Scope::strong, true},
      {"*", Scope::punctuation_delimiter, true},
      {"printf", Scope::code_span, true},
      {"- ", Scope::list_marker, true},
      {"1. ", Scope::list_marker, true},
      {"int main() {}", Scope::literal, true},
      {"```", Scope::punctuation_delimiter, true},
      {"砚舟", Scope::link_text, true},
      {"https://example.org/a", Scope::link_uri, true},
      {"[", Scope::punctuation_delimiter, true},
      {"她说", Scope::title, false},
      {"第一项", Scope::list_marker, false},
      {"一文", Scope::link_text, false},
  };
  for (const Case& c : cases) {
    const std::u16string piece = utf8::to_u16(c.piece);
    EXPECT_EQ(has(scopes_over(tree, text, piece), c.scope), c.expected) << c.piece;
  }
}

TEST(MarkdownScopes, FrontMatterIsLiteralAndTheHeadingAfterItATitle) {
  const std::u16string text = utf8::to_u16("---\ntitle: 雨夜\ntags: [a]\n---\n\n# 正文\n");
  MarkdownScopes tree;
  tree.reset(text);
  EXPECT_TRUE(has(scopes_over(tree, text, u"title: "), Scope::literal));
  EXPECT_FALSE(has(scopes_over(tree, text, u"title: "), Scope::title));
  EXPECT_TRUE(has(scopes_over(tree, text, u"正文"), Scope::title));
}

TEST(MarkdownScopes, RangesAreClippedAndOrderedOuterFirst) {
  const std::u16string text = utf8::to_u16("# 标题 *斜*\n正文\n");
  MarkdownScopes tree;
  tree.reset(text);
  const auto ranges = tree.scopes(2, 5);
  ASSERT_FALSE(ranges.empty());
  for (const ScopeRange& r : ranges) {
    EXPECT_GE(r.start, 2u);
    EXPECT_LE(r.end, 5u);
  }
  EXPECT_EQ(ranges.front().scope, Scope::title);
  EXPECT_TRUE(tree.scopes(3, 3).empty());
}

// Asking for one line gives what the whole text gives on that line, also for headings nested in
// the sections of earlier headings.
TEST(MarkdownScopes, ALineAloneGetsTheScopesOfTheWholeText) {
  const std::u16string text = utf8::to_u16("---\nt: a\n---\n\n# 一\n\n段落 *斜*\n\n## 二\n\n- 项 `码`\n\n### 三\n[链](u)\n");
  MarkdownScopes tree;
  tree.reset(text);
  const auto all = tree.scopes(0, static_cast<std::uint32_t>(text.size()));
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = std::min(text.find(u'\n', from), text.size());
    std::vector<ScopeRange> clipped;
    for (const ScopeRange& r : all) {
      const auto s = std::max<std::uint32_t>(r.start, static_cast<std::uint32_t>(from));
      const auto e = std::min<std::uint32_t>(r.end, static_cast<std::uint32_t>(end));
      if (s < e) clipped.push_back({s, e, r.scope});
    }
    EXPECT_EQ(tree.scopes(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(end)), clipped) << from;
    from = end + 1;
  }
}

// Edits applied one by one give the same scopes as a fresh parse of the final text, and what each
// edit reports covers every place whose scopes changed.
TEST(MarkdownScopes, IncrementalEditsMatchAFreshParse) {
  std::u16string text = utf8::to_u16(
      "# 标题\n\n段落 *强调* 与 `代码`。\n第二行 [链接](http://a.b)\n\n- 列表一\n- 列表二\n\n"
      "> 引自《别处》\n> 一句话\n\n正文结尾。\n");
  MarkdownScopes tree;
  tree.reset(text);
  const std::u16string inserts[] = {u"*", u"**", u"`", u"```", u"```\n", u"\n", u"# ", u"[", u"](x)", u"中文", u"- ", u"\n\n", u"> ", u"<", u"---\n", u"    "};
  std::mt19937 rng(7);
  for (int step = 0; step < 300; ++step) {
    const auto before = tree.scopes(0, static_cast<std::uint32_t>(text.size()));
    const std::uint32_t start = rng() % static_cast<std::uint32_t>(text.size() + 1);
    const std::uint32_t remove = rng() % 3 == 0 ? std::min<std::uint32_t>(rng() % 4, static_cast<std::uint32_t>(text.size()) - start) : 0;
    const std::u16string removed = text.substr(start, remove);
    const std::u16string& insert = inserts[rng() % std::size(inserts)];
    text.replace(start, remove, insert);
    const auto new_end = static_cast<std::uint32_t>(start + insert.size());
    const auto spans = tree.edit(text, start, removed, new_end);

    MarkdownScopes fresh;
    fresh.reset(text);
    const auto all = static_cast<std::uint32_t>(text.size());
    ASSERT_EQ(tree.scopes(0, all), fresh.scopes(0, all)) << "step " << step;

    // Lines outside the edited lines and the reported spans keep their scopes.
    const std::size_t line_from = text.rfind(u'\n', start == 0 ? 0 : start - 1);
    const std::size_t edited_from = line_from == std::u16string::npos || start == 0 ? 0 : line_from + 1;
    const std::size_t line_to = text.find(u'\n', new_end);
    const std::size_t edited_to = line_to == std::u16string::npos ? text.size() : line_to + 1;
    auto covered = [&](std::size_t at) {
      if (at >= edited_from && at < edited_to) return true;
      for (const Span& s : spans) {
        if (at >= s.start && at <= s.end) return true;
      }
      return false;
    };
    const auto shift = static_cast<std::int64_t>(insert.size()) - static_cast<std::int64_t>(remove);
    auto scopes_at = [](const std::vector<ScopeRange>& ranges, std::size_t at) {
      std::vector<Scope> out;
      for (const ScopeRange& r : ranges) {
        if (r.start <= at && at < r.end) out.push_back(r.scope);
      }
      return out;
    };
    const auto after = fresh.scopes(0, all);
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (covered(at)) continue;
      const std::size_t old_at = at < start ? at : static_cast<std::size_t>(static_cast<std::int64_t>(at) - shift);
      if (at >= start && at < new_end) continue;
      ASSERT_EQ(scopes_at(after, at), scopes_at(before, old_at)) << "step " << step << " at " << at << " edit " << start << "+" << insert.size() << "-" << remove << " spans " << [&]{ std::string o; for (auto& sp : spans) o += std::to_string(sp.start) + ".." + std::to_string(sp.end) + " "; return o; }() << utf8::from_u16(text);
    }
  }
}

// Edits only moved into the tree and parsed later, several at once, end in the same scopes too,
// with the text parsed whole and in pieces of a few lines.
TEST(MarkdownScopes, EditsParsedLaterMatchAFreshParse) {
 for (const std::uint32_t piece_units : {kWhole, 8U}) {
  SCOPED_TRACE(piece_units);
  std::u16string text = utf8::to_u16("# 标题\n\n段落 *强调*。\n\n- 一\n- 二\n\n```\n代码\n```\n# 二\n结尾\n## 三\n");
  MarkdownScopes tree(piece_units);
  tree.reset(text);
  std::mt19937 rng(3);
  const std::u16string inserts[] = {u"*", u"`", u"```\n", u"\n", u"# ", u"中", u"- "};
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t start = rng() % static_cast<std::uint32_t>(text.size() + 1);
      const std::u16string& insert = inserts[rng() % std::size(inserts)];
      text.insert(start, insert);
      tree.edit_later(text, start, u"", static_cast<std::uint32_t>(start + insert.size()));
    }
    EXPECT_TRUE(tree.unsettled());
    tree.settle();
    EXPECT_FALSE(tree.unsettled());
    ASSERT_NO_FATAL_FAILURE(expect_as_fresh(tree, text, round));
  }
 }
}

// A long text is parsed in pieces cut at its headings. Each edit of the table, made on a text of
// many sections, ends in the scopes a fresh parse of the whole text gives, whether it is parsed at
// once, later with the next one, or on another thread: among them edits that make a piece's first
// line no heading or hide it in a fence or an HTML block, so that what follows belongs to the piece
// before, and the edits that undo that.
TEST(MarkdownScopes, EditsOfATextInPiecesMatchAFreshParseOfTheWhole) {
  std::string source = "---\ntitle: 长\n---\n";
  for (int i = 0; i < 12; ++i) {
    source += "# 第" + std::to_string(i) + "章\n\n段落 *强调* 与 `代码`，[链接](http://a.b)。\n第二行 **粗**\n\n";
    source += "- 项一\n- 项二\n\n> 引文\n\n```\n代码 # 非标题\n```\n## 小节\n正文。\n";
  }
  struct Case {
    const char* name;
    const char* find;  // where the edit starts: the first occurrence after `after` units; "" for the text's end
    std::uint32_t after;
    std::uint32_t remove;
    const char* insert;
  };
  const Case cases[] = {
      {"insert CJK in a paragraph", "强调", 300, 0, "中文字"},
      {"delete in a paragraph", "段落", 500, 3, ""},
      {"multi-line paste", "项二", 200, 0, "\n\n# 贴入\n\n新段 *斜*\n- 列\n"},
      {"at the start", "---", 0, 0, "前言\n"},
      {"at the end", "", 0, 0, "\n# 末章\n结尾 `码`"},
      {"a heading's marks removed", "# 第3章", 0, 2, ""},
      {"the marks back", "第3章", 0, 0, "# "},
      {"a fence opened above headings", "第二行", 600, 0, "\n```\n"},
      {"the fence closed", "```\n第二行", 600, 4, ""},
      {"an HTML comment opened", "正文。", 400, 0, "\n<!-- 注\n"},
      {"the comment closed", "<!-- 注", 400, 0, " -->"},
      {"delete across pieces", "强调", 100, 700, ""},
      {"a blank line before a list filled", "\n\n- 项一", 0, 1, "续"},
      {"a heading's line joined to the line above", "\n# 第9章", 0, 1, "续"},
      {"everything", "---", 0, 1 << 20, "# 新\n"},
  };
  // On a worker that lets the pieces away from the text's start and the edit go of their trees:
  // those are parsed again when their scopes are asked for, and the edits that land in them later
  // still end in a fresh parse's scopes.
  enum class Way { at_once, later, on_a_worker, on_a_worker_keeping_few };
  for (const Way way : {Way::at_once, Way::later, Way::on_a_worker, Way::on_a_worker_keeping_few}) {
    std::u16string text = utf8::to_u16(source);
    MarkdownScopes tree(64);
    tree.reset(text);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / way " + std::to_string(static_cast<int>(way)));
      const std::u16string find = utf8::to_u16(c.find);
      const std::size_t found = find.empty() ? text.size() : text.find(find, std::min<std::size_t>(c.after, text.size()));
      ASSERT_NE(found, std::u16string::npos);
      const auto start = static_cast<std::uint32_t>(found);
      const std::u16string removed = text.substr(start, c.remove);
      const std::u16string insert = utf8::to_u16(c.insert);
      text.replace(start, removed.size(), insert);
      const auto new_end = static_cast<std::uint32_t>(start + insert.size());
      if (way == Way::at_once) {
        tree.edit(text, start, removed, new_end);
      } else {
        tree.edit_later(text, start, removed, new_end);
        if (way == Way::later) {
          tree.settle();
        } else {
          const bool few = way == Way::on_a_worker_keeping_few;
          std::shared_ptr<BackgroundParse> job =
              tree.background_parse(std::nullopt, few ? std::optional<Span>(Span{0, 10}) : std::nullopt);
          ASSERT_NE(job, nullptr);
          std::thread worker([job] { run_background_parse(*job); });
          worker.join();
          ASSERT_NE(tree.take_background_parse(*job), std::nullopt);
          // The start's pieces and the edit's (at most two each, across a piece's end).
          if (few) {
            EXPECT_LE(tree.trees_held(), 4U);
          }
        }
      }
      EXPECT_FALSE(tree.unsettled());
      ASSERT_NO_FATAL_FAILURE(expect_as_fresh(tree, text, 0));
    }
  }
}

// A parse run on another thread ends in a fresh parse's scopes; one overtaken by an edit is dropped
// and the edits still wait for the next.
TEST(MarkdownScopes, ParsesOnAnotherThreadMatchAFreshParseAndStaleOnesAreDropped) {
  std::u16string text = utf8::to_u16("# 标题\n\n段落 *强调*。\n\n- 一\n- 二\n\n```\n代码\n```\n结尾\n");
  MarkdownScopes tree;
  tree.reset(text);
  EXPECT_EQ(tree.background_parse(), nullptr) << "nothing waits";
  std::mt19937 rng(5);
  const std::u16string inserts[] = {u"*", u"`", u"```\n", u"\n", u"# ", u"中", u"- "};
  const auto edit = [&] {
    const std::uint32_t start = rng() % static_cast<std::uint32_t>(text.size() + 1);
    const std::u16string& insert = inserts[rng() % std::size(inserts)];
    text.insert(start, insert);
    tree.edit_later(text, start, u"", static_cast<std::uint32_t>(start + insert.size()));
  };
  for (int round = 0; round < 20; ++round) {
    edit();
    edit();
    std::shared_ptr<BackgroundParse> job = tree.background_parse();
    ASSERT_NE(job, nullptr);
    std::thread worker([job] { run_background_parse(*job); });
    worker.join();
    if (round % 2 == 1) {
      edit();
      EXPECT_EQ(tree.take_background_parse(*job), std::nullopt) << "round " << round;
      ASSERT_TRUE(tree.unsettled());
      job = tree.background_parse();
      run_background_parse(*job);
    }
    ASSERT_NE(tree.take_background_parse(*job), std::nullopt) << "round " << round;
    EXPECT_FALSE(tree.unsettled());
    ASSERT_NO_FATAL_FAILURE(expect_as_fresh(tree, text, round));
  }
}

// The runs of every line of [from, to) (whole lines) from each line's own scopes, as the editor
// colours a line at once.
std::vector<LookRun> runs_line_by_line(MarkdownScopes& tree, std::u16string_view text, std::uint32_t from, std::uint32_t to,
                                       ColouredScopes coloured) {
  std::vector<LookRun> out;
  std::vector<Look> looks;
  for (std::uint32_t line = from; line <= to;) {
    const std::size_t feed = text.find(u'\n', line);
    const auto end = static_cast<std::uint32_t>(feed == std::u16string_view::npos ? text.size() : feed);
    looks_of(tree.scopes(line, end), line, end, coloured, looks);
    add_look_runs(looks, line, line, end, out);
    if (end >= to) break;
    line = end + 1;
  }
  return out;
}

// The looks a worker finds for whole lines, in stretches of many lines, are those each line gets
// from its own scopes at once, for constructs that reach across lines and stretches, for a theme
// that colours every scope and one that colours few; after edits, it answers the lines the
// edits changed.
TEST(MarkdownScopes, LooksFoundOnAWorkerAreThoseOfEachLineAtOnce) {
  std::string source = "---\ntitle: 雨夜\n---\n\n";
  for (int i = 0; source.size() < 200 * 1024; ++i) {
    source += "# 第" + std::to_string(i) + "章\n\n> 引文 *跨\n> 两行* 的强调\n\n段落 **粗 `码` 体** 与 [链接 *斜*](http://a.b \"题\")，\n";
    source += "第二行 _下划_ <http://c.d>。\n\n小节\n----\n\n- 项 `一`\n  续行 *斜*\n1. ![图](p.png)\n\n```js\nlet a = `b`;\n```\n\n    缩进代码\n\n";
  }
  std::u16string text = utf8::to_u16(source);
  const auto size = [&] { return static_cast<std::uint32_t>(text.size()); };
  const auto take = [](MarkdownScopes& tree, LooksWanted wanted, std::optional<Span> keep = std::nullopt) {
    std::shared_ptr<BackgroundParse> job = tree.background_parse(std::move(wanted), keep);
    EXPECT_NE(job, nullptr);
    std::thread worker([job] { run_background_parse(*job); });
    worker.join();
    std::optional<BackgroundAnswer> answer = tree.take_background_parse(*job);
    EXPECT_TRUE(answer && answer->looks);
    return answer && answer->looks ? *answer->looks : LookedLines{};
  };
  constexpr ColouredScopes kEvery = (1U << (static_cast<unsigned>(Scope::strong) + 1)) - 1;
  constexpr ColouredScopes kFew = 1U << static_cast<unsigned>(Scope::title) | 1U << static_cast<unsigned>(Scope::link_uri);
  for (const ColouredScopes coloured : {kEvery, kFew}) {
    MarkdownScopes tree;
    tree.reset_unparsed(text);
    const LookedLines found = take(tree, {{{0, size()}}, coloured});
    EXPECT_EQ(found.lines, (std::vector<Span>{{0, size()}}));
    EXPECT_EQ(found.coloured, coloured);
    MarkdownScopes fresh;
    fresh.reset(text);
    ASSERT_EQ(found.runs, runs_line_by_line(fresh, text, 0, size(), coloured)) << coloured;
    EXPECT_FALSE(found.runs.empty());

    // A first parse that keeps only the trees near the start finds the same looks piece by piece,
    // every line of the text among them, and holds no more than those trees after.
    MarkdownScopes few;
    few.reset_unparsed(text);
    const LookedLines pieced = take(few, {{{0, size()}}, coloured}, Span{0, 10});
    EXPECT_EQ(pieced.runs, found.runs) << coloured;
    ASSERT_FALSE(pieced.lines.empty());
    EXPECT_EQ(pieced.lines.front().start, 0U);
    EXPECT_EQ(pieced.lines.back().end, size());
    for (std::size_t i = 1; i < pieced.lines.size(); ++i) EXPECT_EQ(pieced.lines[i].start, pieced.lines[i - 1].end + 1);
    EXPECT_LE(few.trees_held(), 2U);
    EXPECT_EQ(few.scopes(0, size()), fresh.scopes(0, size())) << "the pieces let go of are parsed again";
  }

  // A star opens emphasis in one paragraph; a fence opened mid-text turns what follows into code
  // up to the next closing fence, that of a code block further on. Only what changed is answered.
  MarkdownScopes tree;
  tree.reset(text);
  std::vector<std::uint32_t> starts;
  for (const auto& [at, insert] : std::vector<std::pair<double, std::u16string>>{{0.3, u"*"}, {0.6, u"```\n"}}) {
    starts.push_back(static_cast<std::uint32_t>(text.find(u"\n\n段落", static_cast<std::size_t>(size() * at)) + 2));
    text.insert(starts.back(), insert);
    tree.edit_later(text, starts.back(), u"", static_cast<std::uint32_t>(starts.back() + insert.size()));
  }
  const LookedLines found = take(tree, {{}, kEvery});
  MarkdownScopes fresh;
  fresh.reset(text);
  const auto answered = [&](std::size_t from, std::size_t to) {
    return std::any_of(found.lines.begin(), found.lines.end(), [&](const Span& s) { return s.start <= from && s.end >= to; });
  };
  const std::size_t closed = text.find(u"\n```\n", text.find(u"```js", starts[1]));
  EXPECT_TRUE(answered(starts[0], text.find(u"\n\n", starts[0]))) << "the paragraph the star is in";
  EXPECT_TRUE(answered(starts[1], closed)) << "what the fence turned into code";
  EXPECT_LT(found.lines.back().end, size() - 1000) << "nothing past what changed";
  std::vector<LookRun> want;
  for (const Span& lines : found.lines) {
    const std::vector<LookRun> part = runs_line_by_line(fresh, text, lines.start, lines.end, kEvery);
    want.insert(want.end(), part.begin(), part.end());
  }
  EXPECT_EQ(found.runs, want);
}

TEST(MarkdownScopes, MergedSpansAreSortedAndJoinWhereTheyMeet) {
  const struct {
    std::vector<Span> in;
    std::vector<Span> out;
  } cases[] = {
      {{}, {}},
      {{{5, 9}, {1, 3}}, {{1, 3}, {5, 9}}},          // apart, out of order
      {{{1, 4}, {4, 6}}, {{1, 6}}},                  // touching
      {{{2, 8}, {3, 4}, {1, 2}, {7, 12}}, {{1, 12}}},  // inside, touching, overlapping
      {{{3, 3}, {3, 3}}, {{3, 3}}},                  // the same empty stretch twice
  };
  for (const auto& c : cases) EXPECT_EQ(merge_spans(c.in), c.out);
}

TEST(MarkdownScopes, PointsCountLinesAndUnits) {
  const std::u16string text = u"ab\n中文\nx";
  EXPECT_EQ(point_at(text, 0).row, 0u);
  EXPECT_EQ(point_at(text, 5).row, 1u);
  EXPECT_EQ(point_at(text, 5).column, 2u);
  EXPECT_EQ(point_at(text, 99).row, 2u);
}

}  // namespace
}  // namespace tessomar_desktop::editor
