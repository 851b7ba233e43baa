#include "companion/lexical_index.h"
#include "companion/passage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "common/ident.h"
#include "common/parallel.h"
#include "common/utf8.h"
#include "companion/tests/book_fixture.h"
#include "platform/fs.h"
#include "project/body.h"
#include "project/yaml.h"

namespace {

namespace fs = std::filesystem;
namespace lexical = tessomar_standin::lexical;
namespace utf8 = tessomar_common::utf8;
using tessomar_project::model::Hit;

// One place found by the plain scan: the card and the match in characters of its text.
struct Place {
  std::string card_id;
  std::uint64_t start, end;
  bool operator==(const Place&) const = default;
};

// Every card's text in tree order, compared character by character in lower case, left to right
// without overlaps: what the index must answer, found without it.
std::vector<Place> plain_scan(const tessomar_project::Project& p, const std::string& query,
                              const std::optional<std::string>& scope = std::nullopt) {
  std::u32string q = utf8::to_u32(query);
  for (char32_t& c : q) c = utf8::to_lower(c);
  std::vector<Place> out;
  for (const auto& card : p.list_cards()) {
    if (card.kind != tessomar_project::NodeKind::file) continue;
    if (scope) {
      bool below = false;
      for (auto parent = card.parent; parent && !below; parent = p.get_card(*parent)->parent) below = *parent == *scope;
      if (!below) continue;
    }
    std::u32string text = utf8::to_u32(*p.strict_body(card.id));
    for (char32_t& c : text) c = utf8::to_lower(c);
    for (std::size_t i = 0; !q.empty() && i + q.size() <= text.size();) {
      if (text.compare(i, q.size(), q) == 0) {
        out.push_back({card.id, i, i + q.size()});
        i += q.size();
      } else {
        ++i;
      }
    }
  }
  return out;
}

std::vector<Place> places(const std::vector<Hit>& hits) {
  std::vector<Place> out;
  for (const Hit& h : hits) out.push_back({h.card_id, h.body_span->first, h.body_span->second});
  return out;
}

// The snippet must be the card's own text around the match: without its "…" marks it stands in the
// body where the body span says, and its match span covers exactly the query.
void expect_snippet_fits(const tessomar_project::Project& p, const Hit& h, const std::string& query) {
  const std::string ellipsis = "…";
  std::string snippet = h.snippet;
  std::size_t cut_front = 0;
  if (snippet.rfind(ellipsis, 0) == 0) {
    snippet.erase(0, ellipsis.size());
    cut_front = 1;
  }
  if (snippet.size() >= ellipsis.size() && snippet.ends_with(ellipsis)) snippet.erase(snippet.size() - ellipsis.size());
  ASSERT_TRUE(h.match_span);
  std::u32string body = utf8::to_u32(*p.strict_body(h.card_id));
  std::u32string piece = utf8::to_u32(snippet);
  const std::size_t at = h.body_span->first - (h.match_span->first - cut_front);
  EXPECT_EQ(body.compare(at, piece.size(), piece), 0) << h.snippet;
  // A snippet is the match's line, or its lines when the query itself crosses a line end.
  if (query.find('\n') == std::string::npos) {
    EXPECT_EQ(piece.find(U'\n'), std::u32string::npos) << h.snippet;
  }
  std::u32string marked = utf8::to_u32(h.snippet).substr(h.match_span->first, h.match_span->second - h.match_span->first);
  EXPECT_EQ(utf8::to_lower(utf8::from_u32(marked)), utf8::to_lower(query)) << h.snippet;
}

// "夜里听雨声，雨声淅沥，落在窗上，一夜没有停下来。" in UTF-16 (little end first) and in GB18030.
constexpr char kUtf16Rain[] = "\x1C\x59\xCC\x91\x2C\x54\xE8\x96\xF0\x58\x0C\xFF\xE8\x96\xF0\x58\xC5\x6D\xA5\x6C\x0C\xFF\x3D\x84\x28\x57\x97\x7A\x0A\x4E\x0C\xFF\x00\x4E\x1C\x59\xA1\x6C\x09\x67\x5C\x50\x0B\x4E\x65\x67\x02\x30";
constexpr char kGbRain[] = "\xD2\xB9\xC0\xEF\xCC\xFD\xD3\xEA\xC9\xF9\xA3\xAC\xD3\xEA\xC9\xF9\xE4\xC0\xC1\xA4\xA3\xAC\xC2\xE4\xD4\xDA\xB4\xB0\xC9\xCF\xA3\xAC\xD2\xBB\xD2\xB9\xC3\xBB\xD3\xD0\xCD\xA3\xCF\xC2\xC0\xB4\xA1\xA3";

class LexicalIndex : public ::testing::Test {
 protected:
  void SetUp() override { tsm_test::make_book(root_); }
  tsm_test::TempDir dir_;
  fs::path root_ = dir_ / "书";
};

TEST_F(LexicalIndex, AnswersTheSamePlacesAsAPlainScan) {
  auto index = lexical::Index::open_current(root_);
  ASSERT_TRUE(index) << index.error().to_string();
  auto project = tsm_test::rescan(root_);
  const std::string queries[] = {
      "雨", "雨声", "听雨声", "雨声淅沥，雨", "RAIN", "rain", "Rain drops", "rAiN-SOAKED", "：“", "你好", "……",
      "\U0001F600雨", "雨\U0001F600", "a", "aa", "aaa", "--all", "corpus", ".", " ", "\r", "y雨", "xxxxx雨yyy",
      std::string(300, 'y'), "不存在的词",
      // Across line ends of both kinds, and pairs with characters outside the Basic Multilingual Plane.
      "。\n雨", "上。\r\n窗", "\r\n", "\U0001F327雨", "雨\U0001F600雨", "Drops ON", "-SOAKED ROOF",
  };
  for (const std::string& q : queries) {
    auto hits = index->find(q, std::nullopt, SIZE_MAX);
    ASSERT_TRUE(hits) << q;
    EXPECT_EQ(places(*hits), plain_scan(project, q)) << q;
    for (const Hit& h : *hits) expect_snippet_fits(project, h, q);
  }
}

TEST_F(LexicalIndex, ScopeLimitAndRecordFields) {
  auto index = lexical::Index::open_current(root_);
  ASSERT_TRUE(index);
  auto project = tsm_test::rescan(root_);
  std::string chapter;
  for (const auto& card : project.list_cards()) {
    if (card.title == "第二章") chapter = card.id;
  }
  ASSERT_FALSE(chapter.empty());
  for (const std::string q : {"雨", "你好"}) {
    auto scoped = index->find(q, chapter, SIZE_MAX);
    ASSERT_TRUE(scoped);
    EXPECT_EQ(places(*scoped), plain_scan(project, q, chapter)) << q;
  }
  auto scoped = index->find("雨", chapter, SIZE_MAX);
  ASSERT_FALSE(scoped->empty());
  EXPECT_EQ(scoped->front().title, "Emoji");
  EXPECT_EQ(scoped->front().ancestors, (std::vector<std::string>{"第二章", "小节"}));

  auto first_two = index->find("雨", std::nullopt, 2);
  ASSERT_TRUE(first_two);
  auto all = plain_scan(project, "雨");
  EXPECT_EQ(places(*first_two), std::vector<Place>(all.begin(), all.begin() + 2));

  auto cut = index->find("雨", std::nullopt, SIZE_MAX);
  auto long_line = std::find_if(cut->begin(), cut->end(), [](const Hit& h) { return h.title == "长文"; });
  ASSERT_NE(long_line, cut->end());
  EXPECT_EQ(long_line->snippet, "…" + std::string(20, 'x') + "雨" + std::string(40, 'y') + "…");
  EXPECT_EQ(long_line->match_span, (std::pair<std::uint64_t, std::uint64_t>{21, 22}));

  EXPECT_FALSE(index->find("雨", "no-such-folder", 10));
  EXPECT_TRUE(index->find("", std::nullopt, 10)->empty());
}

TEST_F(LexicalIndex, OnlyChangedCardsAreReadAgainAndDeletedOnesDropped) {
  lexical::Refreshed first;
  ASSERT_TRUE(lexical::Index::open_current(root_, &first));
  EXPECT_TRUE(first.rebuilt);
  EXPECT_EQ(first.cards, 9u);  // six cards and the own texts of three folders
  EXPECT_EQ(*lexical::Index::missing(root_), 0u);

  tsm_test::write_file(root_ / "第一章" / "雨夜.md", "晴天。\n");
  fs::remove(root_ / "corpus.md");
  fs::rename(root_ / "第一章" / "Rain.md", root_ / "第一章" / "Drizzle.md");
  tsm_test::rescan(root_);
  EXPECT_GE(*lexical::Index::missing(root_), 2u);

  lexical::Refreshed second;
  auto index = lexical::Index::open_current(root_, &second);
  ASSERT_TRUE(index);
  EXPECT_FALSE(second.rebuilt);
  EXPECT_EQ(second.cards, 8u);
  EXPECT_LE(second.read, 2u);  // the changed card, and the renamed one when the tree gave it a new id
  EXPECT_GE(second.dropped, 1u);
  EXPECT_EQ(*lexical::Index::missing(root_), 0u);

  auto project = tsm_test::rescan(root_);
  for (const std::string q : {"晴天", "雨声", "corpus", "rain", "雨"}) {
    auto hits = index->find(q, std::nullopt, SIZE_MAX);
    ASSERT_TRUE(hits);
    EXPECT_EQ(places(*hits), plain_scan(project, q)) << q;
  }
  auto renamed = index->find("roof", std::nullopt, 10);
  ASSERT_EQ(renamed->size(), 1u);
  EXPECT_EQ(renamed->front().title, "Drizzle");

  lexical::Refreshed third;
  ASSERT_TRUE(lexical::Index::open_current(root_, &third));
  EXPECT_EQ(third.read, 0u);
  EXPECT_FALSE(third.rebuilt);
}

TEST_F(LexicalIndex, ADamagedIndexIsBuiltAgain) {
  ASSERT_TRUE(lexical::Index::open_current(root_));
  tsm_test::write_file(lexical::index_dir(root_) / "cards.bin", std::string(70000, 'z'));
  lexical::Refreshed report;
  auto index = lexical::Index::open_current(root_, &report);
  ASSERT_TRUE(index) << index.error().to_string();
  EXPECT_TRUE(report.rebuilt);
  EXPECT_EQ(index->find("雨声", std::nullopt, 10)->size(), 2u);
  // Nothing of the swap is left behind beside the index.
  for (const std::string& name : tsm_test::list_dir(root_ / ".tessomar")) EXPECT_EQ(name.find("search.new-"), std::string::npos);
}

// A build leaves its pages for the system to write back; after a crash of the whole system they
// may be lost, so an index written unflushed under another boot is never read.
TEST_F(LexicalIndex, AnIndexLeftUnflushedUnderAnotherBootIsBuiltAgain) {
  if (platform::boot_id().empty()) GTEST_SKIP() << "the system names no boot";
  ASSERT_TRUE(lexical::Index::open_current(root_));
  const fs::path data = lexical::index_dir(root_) / lexical::kDataFile;
  std::string bytes = tsm_test::read_file(data);
  const std::size_t boot_at = offsetof(lexical::DataHeader, unflushed_boot);
  ASSERT_EQ(bytes.substr(boot_at, platform::boot_id().size()), platform::boot_id());
  lexical::Refreshed same;
  ASSERT_TRUE(lexical::Index::open_current(root_, &same));
  EXPECT_FALSE(same.rebuilt);

  bytes.replace(boot_at, 36, "00000000-0000-4000-8000-000000000000");
  tsm_test::write_file(data, bytes);
  lexical::Refreshed report;
  auto index = lexical::Index::open_current(root_, &report);
  ASSERT_TRUE(index) << index.error().to_string();
  EXPECT_TRUE(report.rebuilt);
  EXPECT_EQ(index->find("雨声", std::nullopt, 10)->size(), 2u);
}

// A build reads the card files it finds in the folders while the record is parsed; only what the
// record names counts.
TEST_F(LexicalIndex, ACardFileTheRecordDoesNotNameIsNotFoundUntilRecorded) {
  tsm_test::write_file(root_ / "第一章" / "未记.md", "雨声雨声雨声\n");
  lexical::Refreshed built;
  auto index = lexical::Index::open_current(root_, &built);
  ASSERT_TRUE(index) << index.error().to_string();
  EXPECT_TRUE(built.rebuilt);
  EXPECT_EQ(index->find("雨声", std::nullopt, 100)->size(), 2u);

  tsm_test::rescan(root_);
  auto after = lexical::Index::open_current(root_);
  ASSERT_TRUE(after) << after.error().to_string();
  EXPECT_EQ(after->find("雨声", std::nullopt, 100)->size(), 5u);
}

// An index opened earlier keeps reading the files it opened, whatever replaced them since, and
// answers with what the cards hold now.
TEST_F(LexicalIndex, AnIndexOpenedEarlierKeepsReadingWhatItOpened) {
  auto before = lexical::Index::open_current(root_);
  ASSERT_TRUE(before);
  tsm_test::write_file(root_ / "第一章" / "雨夜.md", "晴天。\n");
  tsm_test::rescan(root_);
  auto after = lexical::Index::open_current(root_);
  ASSERT_TRUE(after);
  // A build from nothing puts a new folder in place under the earlier readers too.
  fs::remove_all(lexical::index_dir(root_));
  tsm_test::write_file(root_ / "corpus.md", "晴天 again\n");
  tsm_test::rescan(root_);
  lexical::Refreshed rebuilt;
  auto latest = lexical::Index::open_current(root_, &rebuilt);
  ASSERT_TRUE(latest);
  EXPECT_TRUE(rebuilt.rebuilt);
  // The earliest index holds neither card's new text, and its old texts are gone from the cards.
  const struct {
    const lexical::Index& index;
    std::size_t rain, sunny;
  } cases[] = {{*before, 0, 0}, {*after, 0, 1}, {*latest, 0, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.index.find("雨声", std::nullopt, SIZE_MAX)->size(), c.rain);
    EXPECT_EQ(c.index.find("晴天", std::nullopt, SIZE_MAX)->size(), c.sunny);
    EXPECT_EQ(c.index.find("rain", std::nullopt, SIZE_MAX)->size(), 4u);  // a card nobody changed
  }
}

TEST_F(LexicalIndex, TextsReplacedOverAndOverAreCollectedByABuildFromNothing) {
  ASSERT_TRUE(lexical::Index::open_current(root_));
  const fs::path card = root_ / "第一章" / "Rain.md";
  bool rebuilt = false;
  for (int round = 0; round < 12 && !rebuilt; ++round) {
    // A long card, so what its replaced texts leave behind soon outweighs what is in use.
    tsm_test::write_file(card, std::string(400'000, 'a' + static_cast<char>(round)) + "雨声" + std::to_string(round) + "\n");
    tsm_test::rescan(root_);
    lexical::Refreshed report;
    auto index = lexical::Index::open_current(root_, &report);
    ASSERT_TRUE(index);
    rebuilt = report.rebuilt;
    EXPECT_EQ(places(*index->find("雨声" + std::to_string(round), std::nullopt, SIZE_MAX)),
              plain_scan(tsm_test::rescan(root_), "雨声" + std::to_string(round)));
  }
  EXPECT_TRUE(rebuilt);
  EXPECT_LT(fs::file_size(lexical::index_dir(root_) / "data.bin"), 4'000'000u);
}

TEST(TreeFingerprints, OnlyFingerprintLinesMayDiffer) {
  const std::string a = std::string(64, 'a'), b = std::string(64, 'b');
  const std::string before =
      "nodes:\n  0a-1:\n    path: 卷/一.md\n    kind: file\n    sha256: " + a + "\n    bytes: 999\n    mtime: 17\n"
      "  0b-2:\n    path: 卷\n    kind: folder\norder:\n  root:\n  - 0b-2\n";
  auto with = [&](std::string from, const std::string& what, const std::string& to) {
    return from.replace(from.find(what), what.size(), to);
  };
  const struct {
    const char* what;
    std::string after;
    std::optional<std::vector<std::string>> changed;  // ids whose digest changed; none: read the record
  } cases[] = {
      {"the same text", before, std::vector<std::string>{}},
      {"a new digest", with(before, a, b), std::vector<std::string>{"0a-1"}},
      {"size and time, longer", with(with(before, "999", "1000"), "17\n", "180\n"), std::vector<std::string>{}},
      {"digest, size and time", with(with(before, a, b), "999", "1003"), std::vector<std::string>{"0a-1"}},
      {"a path", with(before, "一.md", "二.md"), std::nullopt},
      {"a title added", with(before, "    kind: file\n", "    kind: file\n    title: 雨\n"), std::nullopt},
      {"the order", with(before, "  - 0b-2\n", "  - 0a-1\n"), std::nullopt},
      {"a digest that is not one", with(before, a, "zz"), std::nullopt},
      {"a line end added", before + "\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = lexical::fingerprint_changes(before, c.after);
    ASSERT_EQ(found.has_value(), c.changed.has_value()) << c.what;
    if (!found) continue;
    std::vector<std::string> ids;
    for (const auto& r : *found) {
      ids.push_back(r.id);
      EXPECT_EQ(r.key, b) << c.what;
    }
    EXPECT_EQ(ids, *c.changed) << c.what;
  }
}

TEST_F(LexicalIndex, ACardWhoseTextAloneChangedIsTheOnlyOneReadAgain) {
  ASSERT_TRUE(lexical::Index::open_current(root_));
  tsm_test::write_file(root_ / "第一章" / "雨夜.md", "晴天。\n");
  tsm_test::write_file(root_ / "第二章" / "小节" / "标点.md", "“你好”。\n");
  auto project = tsm_test::rescan(root_);
  lexical::Refreshed report;
  auto index = lexical::Index::open_current(root_, &report);
  ASSERT_TRUE(index);
  EXPECT_FALSE(report.rebuilt);
  EXPECT_EQ(report.read, 2u);
  EXPECT_EQ(*lexical::Index::missing(root_), 0u);
  for (const std::string q : {"晴天", "雨声", "你好", "雨"}) {
    EXPECT_EQ(places(*index->find(q, std::nullopt, SIZE_MAX)), plain_scan(project, q)) << q;
  }
}

// Enough cards for several runs of the search and several words of grams.bin, of lengths far
// apart (so the longest signatures are folded onto the rows and the shortest repeated), some read
// again by an update (their signatures then in data.bin): the same places as a plain scan, and a
// limit cuts them in tree order across runs.
TEST_F(LexicalIndex, ManyCardsOfEveryLengthAnswerAsAPlainScanWithinAnyLimit) {
  for (int i = 0; i < 300; ++i) {
    std::string text;
    for (int k = 0; k < (i % 10 == 0 ? 900 : i % 7 + 1); ++k) text += (k + i) % 5 == 0 ? "雨声。" : "风吹过窗。";
    tsm_test::write_file(root_ / (i < 150 ? "甲" : "乙") / ("卡" + std::to_string(i) + ".md"), text + "\n");
  }
  tsm_test::rescan(root_);
  ASSERT_TRUE(lexical::Index::open_current(root_));
  for (int i = 0; i < 300; i += 37) tsm_test::write_file(root_ / (i < 150 ? "甲" : "乙") / ("卡" + std::to_string(i) + ".md"), "雨声换了。\n");
  auto project = tsm_test::rescan(root_);
  lexical::Refreshed report;
  auto index = lexical::Index::open_current(root_, &report);
  ASSERT_TRUE(index);
  EXPECT_FALSE(report.rebuilt);
  for (const std::string q : {"雨声", "雨", "声。风", "换了", "风吹过窗。风吹过窗。风吹过窗。", "晴"}) {
    const std::vector<Place> all = plain_scan(project, q);
    for (std::size_t limit : {SIZE_MAX, std::size_t{1}, std::size_t{7}, std::size_t{150}}) {
      auto hits = index->find(q, std::nullopt, limit);
      ASSERT_TRUE(hits) << q;
      EXPECT_EQ(places(*hits), std::vector<Place>(all.begin(), all.begin() + std::min(limit, all.size()))) << q << " " << limit;
    }
  }
}

// The index files of a build from nothing, with what differs from build to build by design (the
// build's id, and the stamp of its copy of tree.yaml: the last string of cards.bin's pool, whose
// length the pool's size follows) taken out.
std::map<std::string, std::string> built_files(const fs::path& root) {
  fs::remove_all(lexical::index_dir(root));
  lexical::Refreshed report;
  EXPECT_TRUE(lexical::Index::open_current(root, &report));
  EXPECT_TRUE(report.rebuilt);
  const fs::path dir = lexical::index_dir(root);
  const std::string data = tsm_test::read_file(dir / lexical::kDataFile);
  const std::string build(reinterpret_cast<const lexical::DataHeader*>(data.data())->build);
  std::map<std::string, std::string> out;
  for (const std::string& name : tsm_test::list_dir(dir)) {
    std::string bytes = tsm_test::read_file(dir / name);
    if (name == lexical::kCardsFile) {
      lexical::CardsHeader h;
      std::memcpy(&h, bytes.data(), sizeof h);
      bytes.resize(sizeof h + h.count * sizeof(lexical::StoredCard) + h.copy_stamp);
      h.pool_bytes = 0;
      std::memcpy(bytes.data(), &h, sizeof h);
    }
    for (std::size_t at = bytes.find(build); at != std::string::npos; at = bytes.find(build, at)) {
      bytes.replace(at, build.size(), build.size(), '-');
    }
    out[name] = std::move(bytes);
  }
  return out;
}

// The cards are read in runs on every core, which finish in any order: the files hold the same
// bytes as when one core reads them all, with runs of cards of very different lengths and a card
// file the record does not name (read, and left unused in data.bin).
TEST_F(LexicalIndex, ABuildOnEveryCoreWritesTheBytesOfABuildOnOne) {
  for (int i = 0; i < 400; ++i) {
    std::string text;
    for (int k = 0; k < (i % 9 == 0 ? 700 : i % 5 + 1); ++k) text += (k + i) % 4 == 0 ? "雨声。" : "Wind, 风吹过窗。";
    tsm_test::write_file(root_ / ("卷" + std::to_string(i % 6)) / ("卡" + std::to_string(i) + ".md"), text + "\n");
  }
  tsm_test::rescan(root_);
  tsm_test::write_file(root_ / "卷0" / "未记.md", "不在记录里。\n");
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  ASSERT_EQ(tessomar_common::usable_cores(), 1u);
  const std::map<std::string, std::string> on_one = built_files(root_);
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  const std::map<std::string, std::string> on_every = built_files(root_);
  ASSERT_EQ(on_one.size(), on_every.size());
  for (const auto& [name, bytes] : on_one) EXPECT_TRUE(bytes == on_every.at(name)) << name;
}

// Cards not stored as plain UTF-8 are indexed with the text the project reads from them, and a
// card with no text the project can read holds nothing.
TEST_F(LexicalIndex, CardsInOtherEncodingsAnswerWithTheTextTheProjectReads) {
  using namespace std::string_literals;
  const std::string rain = "夜里听雨声，雨声淅沥，落在窗上，一夜没有停下来。";
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::uint64_t> starts;  // of "雨声" in the text, in characters
  } cases[] = {
      {"带标记.md", "\xEF\xBB\xBF" + rain, {3, 6}},
      {"小端.md", "\xFF\xFE"s + std::string(kUtf16Rain, sizeof kUtf16Rain - 1), {3, 6}},
      {"国标.md", std::string(kGbRain, sizeof kGbRain - 1), {3, 6}},
      {"控制符.md", "雨声\x01雨声\n", {}},
      {"坏字节.md", "雨声\xFF\x00雨声\n"s, {}},
  };
  for (const auto& c : cases) tsm_test::write_file(root_ / "编码" / c.name, c.bytes);
  auto project = tsm_test::rescan(root_);
  auto index = lexical::Index::open_current(root_);
  ASSERT_TRUE(index) << index.error().to_string();
  auto hits = index->find("雨声", std::nullopt, SIZE_MAX);
  ASSERT_TRUE(hits);
  const auto cards = project.list_cards();
  for (const auto& c : cases) {
    const auto card = std::find_if(cards.begin(), cards.end(), [&](const auto& n) { return n.title + ".md" == c.name; });
    ASSERT_NE(card, cards.end()) << c.name;
    std::vector<std::uint64_t> starts;
    for (const Hit& h : *hits) {
      if (h.card_id == card->id) starts.push_back(h.body_span->first);
    }
    EXPECT_EQ(starts, c.starts) << c.name;
  }
}

// A snippet is cut from the few characters around its match and never looks further along the
// line: one long line with many matches would otherwise cost matches × line length. The text past
// that window lies on pages no one may read.
TEST(Snippets, LookOnlyAtTheWindowAroundTheMatch) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void* mapped = ::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* base = static_cast<char*>(mapped);
  std::memset(base, 'x', 3 * page);
  const std::size_t from = page + page / 2;
  std::memcpy(base + from, "雨", 3);
  ASSERT_EQ(::mprotect(base, page, PROT_NONE), 0);
  ASSERT_EQ(::mprotect(base + 2 * page, page, PROT_NONE), 0);
  const lexical::Match m = lexical::snippet_at(std::string_view(base, 3 * page), from, from + 3);
  EXPECT_EQ(m.snippet, "…" + std::string(20, 'x') + "雨" + std::string(40, 'x') + "…");
  EXPECT_EQ(std::pair(m.snippet_start, m.snippet_end), (std::pair<std::size_t, std::size_t>{21, 22}));
  ::munmap(mapped, 3 * page);

  // Where the line ends: a carriage return before a line feed, or before the end, is no part of it.
  const struct {
    std::string body;
    std::string snippet;
  } cases[] = {
      {"前\n雨\r\n后", "雨"},
      {"雨\r", "雨"},
      {"雨\rx", "雨\rx"},
      {"雨\r\r\n", "雨\r"},
      {"\n雨\n", "雨"},
      {"雨" + std::string(41, 'y') + "\n", "雨" + std::string(40, 'y') + "…"},
      {"雨" + std::string(40, 'y') + "\r\n", "雨" + std::string(40, 'y')},
  };
  for (const auto& c : cases) {
    const std::size_t at = c.body.find("雨");
    EXPECT_EQ(lexical::snippet_at(c.body, at, at + 3).snippet, c.snippet) << c.body;
  }
}

// A passage is the card's words around the place, whole sentences while they fit, never a heading:
// the title names the card already, and a place found only in a heading gives the text after it.
TEST(Passages, WholeSentencesAroundTheFirstPlaceThatIsText) {
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> places;  // each the first occurrence of the text in the body
    std::size_t bound;
    std::string text;
    std::string marked;  // the part of `text` the span marks; empty for none
  } cases[] = {
      {"only in the heading", "# 外婆的桂花糕\n\n外婆每年秋天做桂花糕。她说要等桂花开。\n", {"外婆"}, 320,
       "外婆每年秋天做桂花糕。她说要等桂花开。", ""},
      {"the heading passed over", "# 外婆的桂花糕\n\n每年秋天做桂花糕。\n", {"外婆", "秋天"}, 320, "每年秋天做桂花糕。",
       "秋天"},
      {"the sentence after, then the one before", "甲甲甲甲。乙乙乙乙。丙丙丙丙。丁丁丁丁。戊戊戊戊。", {"丙"}, 12,
       "丙丙丙丙。丁丁丁丁。", "丙"},
      {"both sides while they fit", "甲甲甲甲。乙乙乙乙。丙丙丙丙。丁丁丁丁。戊戊戊戊。", {"丙"}, 16,
       "乙乙乙乙。丙丙丙丙。丁丁丁丁。", "丙"},
      {"a long sentence cut around the place", std::string(300, 'x') + "猫" + std::string(300, 'x') + "。", {"猫"}, 40,
       "…" + std::string(10, 'x') + "猫" + std::string(29, 'x') + "…", "猫"},
      {"stops at the next heading", "甲甲。\n## 小节\n乙乙。\n", {"乙"}, 320, "乙乙。", "乙"},
      {"a paragraph break kept once", "甲甲。\n\n  乙乙。\r\n", {"甲"}, 320, "甲甲。\n乙乙。", "甲"},
      {"a decimal point ends no sentence", "Pi is 3.14 here. The cat sat.", {"cat"}, 14, "The cat sat.", "cat"},
      {"closing marks go with their sentence", "他说：“走吧。”她没动。", {"她"}, 9, "她没动。", "她"},
      {"a Typst heading is a label too", "= 标题\n正文在此。", {"标题"}, 320, "正文在此。", ""},
      {"headings only", "# 只有标题\n", {"标题"}, 320, "", ""},
      // The room emphasis marks left (as the shown text has it) before a mark set tight to its word.
      {"no space before a comma after a mark", "船长叫  Marco  ，他说要去  Valencia  , a gift.", {"他说"}, 320,
       "船长叫 Marco，他说要去 Valencia, a gift.", "他说"},
      {"no space inside brackets", "他（  Marco  ）来了。", {"来了"}, 320, "他（Marco）来了。", "来了"},
  };
  for (const auto& c : cases) {
    std::vector<lexical::CharSpan> places;
    for (const std::string& p : c.places) {
      const std::size_t at = utf8::byte_to_char(c.body, c.body.find(p));
      places.emplace_back(at, at + utf8::count_chars(p));
    }
    const lexical::Passage got = lexical::passage_of(c.body, places, c.bound);
    EXPECT_EQ(got.text, c.text) << c.name;
    std::string marked;
    if (got.span) {
      const std::u32string text = utf8::to_u32(got.text);
      marked = utf8::from_u32(std::u32string_view(text).substr(got.span->first, got.span->second - got.span->first));
    }
    EXPECT_EQ(marked, c.marked) << c.name;
  }
}

// A folder's own text is searched as the folder's: under its title, below the folders above it,
// and inside its own scope; an edit of it alone, which changes nothing in tree.yaml, is seen.
TEST_F(LexicalIndex, AFoldersOwnTextIsSearchedAsTheFolders) {
  tsm_test::write_file(root_ / "第二章" / "_.md", "本章写雨后的窗。\n");
  auto project = tsm_test::rescan(root_);
  std::string chapter, section;
  for (const auto& card : project.list_cards()) {
    if (card.title == "第二章") chapter = card.id;
    if (card.title == "小节") section = card.id;
  }
  auto index = lexical::Index::open_current(root_);
  ASSERT_TRUE(index) << index.error().to_string();
  auto hits = index->find("雨后", std::nullopt, SIZE_MAX);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->front().card_id, chapter);
  EXPECT_EQ(hits->front().title, "第二章");
  EXPECT_TRUE(hits->front().ancestors.empty());
  EXPECT_EQ(hits->front().body_span, (std::pair<std::uint64_t, std::uint64_t>{3, 5}));
  EXPECT_EQ(index->find("雨后", chapter, SIZE_MAX)->size(), 1u);
  EXPECT_TRUE(index->find("雨后", section, SIZE_MAX)->empty());
  // In tree order, the folder's text comes before what the folder holds.
  auto rain = index->find("雨", chapter, SIZE_MAX);
  ASSERT_GE(rain->size(), 2u);
  EXPECT_EQ(rain->front().card_id, chapter);

  tsm_test::write_file(root_ / "第二章" / "_.md", "本章改写晴天。\n");
  tsm_test::write_file(root_ / "第一章" / "_.md", "新写的序：晴天。\n");
  auto again = lexical::Index::open_current(root_);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->find("雨后", std::nullopt, SIZE_MAX)->empty());
  EXPECT_EQ(again->find("晴天", std::nullopt, SIZE_MAX)->size(), 2u);
  EXPECT_EQ(*lexical::Index::missing(root_), 0u);
}

// The index follows tree.yaml, which a command line run before the window rescans finds behind
// the disk: a card deleted since is no hit, and a card changed since is searched as it is now.
TEST_F(LexicalIndex, ACardGoneOrChangedOnDiskSinceTheRecordIsNotAnsweredAsItWas) {
  auto index = lexical::Index::open_current(root_);
  ASSERT_TRUE(index);
  fs::remove(root_ / "第一章" / "雨夜.md");
  tsm_test::write_file(root_ / "第二章" / "小节" / "Emoji.md", "雨，又是雨。\n");
  auto again = lexical::Index::open_current(root_);
  ASSERT_TRUE(again);
  for (const lexical::Index* i : {&*index, &*again}) {
    EXPECT_TRUE(i->find("雨声", std::nullopt, SIZE_MAX)->empty());
    auto hits = i->find("雨", std::nullopt, SIZE_MAX);
    ASSERT_TRUE(hits);
    std::vector<std::string> snippets;
    for (const Hit& h : *hits) {
      if (h.title == "Emoji") snippets.push_back(h.snippet);
    }
    EXPECT_EQ(snippets, (std::vector<std::string>{"雨，又是雨。", "雨，又是雨。"}));
  }
}

// A query of one character is answered from the build's lists of characters: every card's count,
// and its places, are those of a plain scan, across case (Latin, accented, outside the Basic
// Multilingual Plane), cards read again by an update (which have no list entry) and a card changed
// on disk since the record.
TEST_F(LexicalIndex, OneCharacterCountsAndPlacesAreThoseOfAPlainScan) {
  const std::pair<std::string, std::string> extra[] = {
      {"大小写.md", "Aa ÀàÉ \U00010400\U00010428 A，\n"},
      {"第一章/重写.md", "雨雨雨\n"},
      {"第一章/留下.md", "雨。\n"},
  };
  for (const auto& [rel, text] : extra) tsm_test::write_file(root_ / rel, text);
  tsm_test::rescan(root_);
  ASSERT_TRUE(lexical::Index::open_current(root_));
  // Read again by an update, and changed again behind the record.
  tsm_test::write_file(root_ / "第一章" / "重写.md", "雨，A。\n");
  tsm_test::rescan(root_);
  ASSERT_TRUE(lexical::Index::open_current(root_));
  tsm_test::write_file(root_ / "第一章" / "留下.md", "雨雨，aA。\n");
  tsm_test::rescan(root_);
  // A card ruled out by the index is not looked at again, as for any query: this one changes only
  // by characters it held.
  tsm_test::write_file(root_ / "第一章" / "雨夜.md", "雨雨雨，，窗。\n");
  auto index = lexical::Index::open_current(root_);
  ASSERT_TRUE(index);
  auto scanned = tsm_test::rescan(root_);
  for (const std::string q : {"雨", "，", "a", "A", "à", "É", "\U00010428", "\U00010400", "\U0001F600", "\n", "\r", "晴"}) {
    const std::vector<Place> all = plain_scan(scanned, q);
    std::vector<std::pair<std::string, std::size_t>> want;
    for (const Place& p : all) {
      if (want.empty() || want.back().first != p.card_id) want.emplace_back(p.card_id, 0);
      ++want.back().second;
    }
    std::vector<std::vector<std::pair<std::string, std::size_t>>> by_run(index->runs());
    ASSERT_TRUE(index->search(q, std::nullopt, SIZE_MAX, lexical::Want::counts, [&](std::size_t run, lexical::Found& f) {
      by_run[run].emplace_back(std::string(f.card_id), f.places);
    }));
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const auto& run : by_run) got.insert(got.end(), run.begin(), run.end());
    EXPECT_EQ(got, want) << q;
    for (std::size_t limit : {SIZE_MAX, std::size_t{1}, std::size_t{3}}) {
      auto hits = index->find(q, std::nullopt, limit);
      ASSERT_TRUE(hits) << q;
      EXPECT_EQ(places(*hits), std::vector<Place>(all.begin(), all.begin() + std::min(limit, all.size()))) << q << " " << limit;
    }
  }
}

// Over many runs of cards, a character most of a run's cards hold is answered from its list, and
// one few hold from the texts; either way the counts and places are a plain scan's: counts past
// one group of 7 bits, characters in three cards of four, in half and in a third (which a run may
// list or not), one outside the Basic Multilingual Plane, one in either case, one in a single card.
TEST_F(LexicalIndex, OneCharacterListsOverManyRunsOfCards) {
  // Only these cards, so that every run is of them.
  for (const auto& [rel, text] : tsm_test::book_files()) fs::remove(root_ / rel);
  for (int i = 0; i < 300; ++i) {
    std::string text;
    for (int k = 0; k < (i % 7 == 0 ? 200 : 1 + i % 2); ++k) text += "，";
    if (i % 2 == 0) text += "雨";
    if (i % 3 == 0) text += "雷雷";
    if (i == 150) text += "风风";
    if (i % 4 != 0) text += "\U0001F600";
    text += i % 5 == 0 ? "A" : "a";
    tsm_test::write_file(root_ / ("卷" + std::to_string(i / 100)) / ("卡" + std::to_string(i) + ".md"), text + "\n");
  }
  auto project = tsm_test::rescan(root_);
  auto index = lexical::Index::open_current(root_);
  ASSERT_TRUE(index);
  for (const std::string q : {"，", "雨", "雷", "风", "\U0001F600", "a", "A"}) {
    std::map<std::string, std::size_t> want;
    const std::vector<Place> all = plain_scan(project, q);
    for (const Place& p : all) ++want[p.card_id];
    std::map<std::string, std::size_t> got;
    ASSERT_TRUE(index->search(q, std::nullopt, SIZE_MAX, lexical::Want::counts,
                              [&](std::size_t, lexical::Found& f) { got[std::string(f.card_id)] = f.places; }));
    EXPECT_EQ(got, want) << q;
    EXPECT_EQ(places(*index->find(q, std::nullopt, SIZE_MAX)), all) << q;
  }
  // The comma, in every card written here, has a list in each of their runs; the wind, in one card,
  // has none.
  auto dir = tessomar_common::Folder::open(lexical::index_dir(root_));
  ASSERT_TRUE(dir);
  auto files = lexical::IndexFiles::open(*dir);
  ASSERT_TRUE(files);
  const std::vector<std::uint32_t> comma = files->posted(U'，'), wind = files->posted(U'风');
  std::size_t written = 0;
  for (std::size_t i = 0; i < files->count(); ++i) {
    const lexical::StoredCard card = files->card(i);
    if (files->text(card.rel).find("/卡") == std::string_view::npos) continue;
    ++written;
    ASSERT_LT(card.at.column, comma.size());
    EXPECT_NE(comma[card.at.column], lexical::kNotPosted);
    EXPECT_EQ(wind[card.at.column], lexical::kNotPosted);
  }
  EXPECT_EQ(written, 300u);
}

// An index of an earlier layout, or one whose lists of characters are gone or damaged, is built
// again rather than read.
TEST_F(LexicalIndex, AnIndexOfAnotherLayoutOrWithoutItsCharacterListsIsBuiltAgain) {
  const auto older = [](const fs::path& dir) {
    std::string cards = tsm_test::read_file(dir / lexical::kCardsFile);
    lexical::CardsHeader h;
    std::memcpy(&h, cards.data(), sizeof h);
    --h.layout;
    std::memcpy(cards.data(), &h, sizeof h);
    tsm_test::write_file(dir / lexical::kCardsFile, cards);
  };
  const auto gone = [](const fs::path& dir) { fs::remove(dir / lexical::kPostsFile); };
  const auto cut = [](const fs::path& dir) {
    const std::string posts = tsm_test::read_file(dir / lexical::kPostsFile);
    tsm_test::write_file(dir / lexical::kPostsFile, posts.substr(0, posts.size() - 1));
  };
  for (const std::function<void(const fs::path&)>& damage : {std::function<void(const fs::path&)>(older), {gone}, {cut}}) {
    ASSERT_TRUE(lexical::Index::open_current(root_));
    damage(lexical::index_dir(root_));
    lexical::Refreshed report;
    auto index = lexical::Index::open_current(root_, &report);
    ASSERT_TRUE(index) << index.error().to_string();
    EXPECT_TRUE(report.rebuilt);
    EXPECT_EQ(index->find("雨", std::nullopt, SIZE_MAX)->size(), plain_scan(tsm_test::rescan(root_), "雨").size());
  }
}

// A folder the record names, replaced by a link to a folder outside the project: neither a build
// nor a search reads through it.
TEST_F(LexicalIndex, AFolderReplacedByALinkIsNotReadThrough) {
  ASSERT_TRUE(lexical::Index::open_current(root_));
  const fs::path outside = dir_ / "别处";
  tsm_test::write_file(outside / "Rain.md", "the secret rain letter\n");
  fs::remove_all(root_ / "第一章");
  fs::create_directory_symlink(outside, root_ / "第一章");
  for (bool rebuild : {false, true}) {
    if (rebuild) fs::remove_all(lexical::index_dir(root_));
    auto index = lexical::Index::open_current(root_);
    ASSERT_TRUE(index) << index.error().to_string();
    EXPECT_TRUE(index->find("secret", std::nullopt, SIZE_MAX)->empty()) << rebuild;
    EXPECT_EQ(tsm_test::read_file(lexical::index_dir(root_) / "data.bin").find("secret"), std::string::npos) << rebuild;
  }
}

// A record edited by hand may name what no walk of the project lists, or one file under two ids:
// the index reads only what the project's path rules let a card be, and each file once.
TEST_F(LexicalIndex, OnlyPathsACardMayHaveAreReadAndEachOnce) {
  auto read = tessomar_project::format::read_yaml_present_with_raw(root_ / ".tessomar" / "tree.yaml");
  ASSERT_TRUE(read && *read);
  tessomar_project::TreeFile tree = (*read)->first;
  std::string rain;
  for (const auto& [id, meta] : tree.nodes)
    if (meta.path == "第一章/雨夜.md") rain = id;
  ASSERT_FALSE(rain.empty());
  const std::pair<std::string, std::string> planted[] = {
      {".tessomar/project.yaml", "project.yaml"}, {"第一章/雨夜.md", "雨夜 again"}, {"sub/.git/x.md", "x"}};
  for (const auto& [path, title] : planted) {
    const std::string id = tessomar_common::uuid_v4();
    tree.nodes[id] = tessomar_project::NodeMeta{.path = path, .kind = tessomar_project::NodeKind::file, .title = title};
    tree.order[tessomar_project::kRootId].push_back(id);
  }
  ASSERT_TRUE(tessomar_project::format::write_yaml(root_, tessomar_project::format::kTreeRecord, tree));
  auto index = lexical::Index::open_current(root_);
  ASSERT_TRUE(index) << index.error().to_string();
  EXPECT_TRUE(index->find("tessomar", std::nullopt, SIZE_MAX)->empty()) << "the project's own record is no card";
  const auto hits = index->find("淅沥", std::nullopt, SIZE_MAX);
  ASSERT_EQ(hits->size(), 1u) << "one file named twice is one card";
  EXPECT_EQ(hits->front().card_id, rain);
}

// A build killed before its swap leaves its folder; the next build, holding the lock, removes it
// however young it is.
TEST_F(LexicalIndex, AFolderLeftByAKilledBuildGoesWithTheNextBuild) {
  const fs::path left = root_ / ".tessomar" / "search.new-Kx81Qa";
  tsm_test::write_file(left / "data.bin", std::string(4096, 'd'));
  lexical::Refreshed report;
  ASSERT_TRUE(lexical::Index::open_current(root_, &report));
  EXPECT_TRUE(report.rebuilt);
  EXPECT_FALSE(fs::exists(left));
}

// The index keeps each card's text once: a lower-cased copy of text with case doubled the index
// of mixed Chinese and English.
TEST_F(LexicalIndex, TextWithCaseIsKeptOnce) {
  std::uint64_t text_bytes = 0;
  for (int i = 0; i < 128; ++i) {
    std::string text;
    for (int k = 0; k < 60; ++k) text += k % 3 == 0 ? "Tessomar 写给 Authors 的 Notes。" : "春风化雨，润物无声。";
    text += "\n";
    text_bytes += text.size();
    tsm_test::write_file(root_ / "混合" / ("卡" + std::to_string(i) + ".md"), text);
  }
  tsm_test::rescan(root_);
  auto index = lexical::Index::open_current(root_);
  ASSERT_TRUE(index);
  // The texts of the book's other cards are a few hundred bytes.
  EXPECT_LT(fs::file_size(lexical::index_dir(root_) / lexical::kDataFile), text_bytes + 4096);
  EXPECT_EQ(index->find("AUTHORS", std::nullopt, SIZE_MAX)->size(), 128u * 20u);
  EXPECT_EQ(index->find("tessomar 写给", std::nullopt, 3)->size(), 3u);
}

TEST(LexicalIndexRefusal, AFolderThatIsNoProject) {
  tsm_test::TempDir dir;
  auto index = lexical::Index::open_current(dir.path());
  ASSERT_FALSE(index);
  EXPECT_NE(index.error().message().find("不是砚舟项目"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / ".tessomar"));
}

}  // namespace
