/*
 * Checks the seeding of the built-in demo projects, a guide plus a poetry collection and a paper,
 * from splitting their texts to creating them on disk. The in-memory tests go through fakes: the
 * host hands out a view, the view forwards to a project shared by name, and the test reads what
 * that project recorded. Those projects and the preferences live as long as the host, so seeding
 * twice on one host plays two starts of the same profile. The fallback-folder test and the last
 * one work in real temporary folders, with the environment pointed there before the tested code
 * runs.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <sstream>

#include "common/tests/support.h"
#include "desktop/demos/demos.h"
#include "desktop/demos/project.h"

namespace tessomar_desktop::demos {
namespace {

namespace fs = std::filesystem;
using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;

// One card or folder the fake accepted, with the arguments as they were passed. An empty `parent`
// means the top level.
struct Added {
  std::optional<std::string> parent;
  std::string title;
  std::string body;
  bool folder;
  std::string format;
};

// A project held in memory. Its public fields serve both ways: a test presets them to stage an
// earlier state or a failure, and reads them afterwards to see what seeding wrote.
class FakeProject final : public DemoProject {
 public:
  explicit FakeProject(fs::path root) : root_(std::move(root)) {}
  std::optional<std::string> author_value;
  std::optional<std::string> format_value;
  bool format_fails = false;
  // Compared with the whole title, for folders and cards alike, so naming a chapter makes the
  // creation of its folder fail.
  std::set<std::string> failing_titles;
  std::vector<Added> added;

  std::optional<std::string> author() const override { return author_value; }
  std::optional<std::string> stored_card_format() const override { return format_value; }
  Status set_author(const std::string& a) override {
    author_value = a;
    return {};
  }
  Status set_default_card_format(std::string_view f) override {
    // Returns before the assignment, so a failed call leaves the stored format as it was and a
    // later run finds it still unset.
    if (format_fails) return Error::msg("写不了 project.yaml");
    format_value = std::string(f);
    return {};
  }
  std::vector<CardSeen> list_cards() const override {
    std::vector<CardSeen> out;
    // Built from `added` at each call, so cards a test put there by hand look to the seeding just
    // like cards from an earlier run.
    for (const Added& a : added) out.push_back({a.title, a.folder});
    return out;
  }
  Result<std::string> add_card_fmt(const std::optional<std::string>& parent, std::string_view title,
                                   std::string_view body, bool folder, std::string_view format) override {
    // A refused card is not recorded, so `added` holds successes only and its size can be compared
    // with the expected count.
    if (failing_titles.count(std::string(title)) != 0) return Error::msg("加不进去");
    added.push_back({parent, std::string(title), std::string(body), folder, std::string(format)});
    // The id is the card's position counted from one: the first card gets "id1", the second "id2".
    // Ids stay distinct because nothing is removed from `added`.
    return "id" + std::to_string(added.size());
  }
  fs::path root() const override { return root_; }

 private:
  fs::path root_;
};

// Projects by name that survive between runs, as folders on disk would.
class FakeHost final : public DemoHost {
 public:
  // Shared pointers let a test keep hold of a project while views onto it come and go. The
  // transparent `std::less<>` here and in `prefs` permits lookup by `string_view` without building
  // a string, which `pref_get` relies on.
  std::map<std::string, std::shared_ptr<FakeProject>, std::less<>> projects;
  std::map<std::string, std::string, std::less<>> prefs;
  std::vector<fs::path> registered;
  // Counts calls to `open_or_create_demo`, so zero after a run proves that seeding stopped before
  // touching a project.
  int opens = 0;

  // Creates the project on first request and returns the same one afterwards. A test can therefore
  // set up a project before seeding, but asking for one also adds it to `projects`.
  std::shared_ptr<FakeProject> project(std::string_view name) {
    auto& p = projects[std::string(name)];
    if (!p) p = std::make_shared<FakeProject>(fs::path("/projects") / name);
    return p;
  }
  Result<std::unique_ptr<DemoProject>> open_or_create_demo(const fs::path&, std::string_view name) override {
    ++opens;
    // A view onto the shared project, so the test sees what seeding did.
    struct View final : DemoProject {
      // The caller owns the view through a `unique_ptr` and may destroy it after seeding; this
      // shared pointer keeps that from destroying the project and its records.
      std::shared_ptr<FakeProject> p;
      std::optional<std::string> author() const override { return p->author(); }
      std::optional<std::string> stored_card_format() const override { return p->stored_card_format(); }
      Status set_author(const std::string& a) override { return p->set_author(a); }
      Status set_default_card_format(std::string_view f) override { return p->set_default_card_format(f); }
      std::vector<CardSeen> list_cards() const override { return p->list_cards(); }
      Result<std::string> add_card_fmt(const std::optional<std::string>& parent, std::string_view t,
                                       std::string_view b, bool folder, std::string_view f) override {
        return p->add_card_fmt(parent, t, b, folder, f);
      }
      fs::path root() const override { return p->root(); }
    };
    auto view = std::make_unique<View>();
    view->p = project(name);
    return std::unique_ptr<DemoProject>(std::move(view));
  }
  // Repeated roots are kept, so the size of `registered` is the number of registrations, not of
  // distinct projects.
  Status corpus_register(const fs::path& root) override {
    registered.push_back(root);
    return {};
  }
  std::optional<std::string> pref_get(std::string_view key) override {
    auto it = prefs.find(key);
    if (it == prefs.end()) return std::nullopt;
    return it->second;
  }
  Status pref_set(std::string_view key, std::string_view value) override {
    prefs[std::string(key)] = std::string(value);
    return {};
  }
};

// A blank line is what ends the title: "第一行\n第二行" has none and stays whole as the title, with an
// empty body. Spaces around the title go and extra blank lines before the body are dropped, but
// the body's own indentation is kept.
TEST(DemoText, SplitIntoTitleAndBody) {
  const std::pair<std::string, TitleBody> cases[] = {
      {"  标题 \n\n\n正文\n第二行", {"标题", "正文\n第二行"}},
      {"标题\n\n  缩进的正文", {"标题", "  缩进的正文"}},
      {"  只有一行的卡片  ", {"只有一行的卡片", ""}},
      {"第一行\n第二行", {"第一行\n第二行", ""}},
      {"标题\n\n", {"标题", ""}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(split_card_text(text), want) << text;
}

TEST(DemoText, BuiltInTextsHaveTheirForm) {
  ASSERT_EQ(guide_chapters().size(), 5u);
  std::size_t cards = 0;
  for (const GuideChapter& chapter : guide_chapters()) {
    EXPECT_NE(chapter.title.find("\u3000"), std::string_view::npos) << chapter.title;
    for (std::string_view text : chapter.cards) {
      ++cards;
      // `size()` counts bytes, not characters. A Chinese character takes three bytes in UTF-8, so
      // 160 to 530 bytes is roughly 53 to 176 characters.
      EXPECT_GE(text.size(), 160u) << text;
      EXPECT_LE(text.size(), 530u) << text;
      EXPECT_FALSE(split_card_text(text).body.empty()) << text;
    }
  }
  EXPECT_EQ(cards, 15u);
  ASSERT_EQ(poetry_texts().size(), 16u);
  for (std::string_view text : poetry_texts()) EXPECT_FALSE(split_card_text(text).body.empty()) << text;
  EXPECT_NE(kPaperTypst.find("#set"), std::string_view::npos);
  // In Typst `#import` brings in another module or package; without it the paper's source does not
  // depend on one.
  EXPECT_EQ(kPaperTypst.find("#import"), std::string_view::npos);
}

// One chapter and one card are made to fail, to show that a failed folder takes its cards with it
// while a failed card costs only itself, and that seeding goes on after both.
TEST(DemoGuide, ChaptersAndCardsInOrderAndFailuresSkipped) {
  FakeProject guide("/p/砚舟示例.tsm");
  guide.failing_titles = {"二　写作的三个核心矛盾", "更现代的格式支持"};
  seed_demo(guide);
  std::vector<std::string> folders;
  std::size_t cards = 0;
  for (const Added& a : guide.added) {
    EXPECT_EQ(a.format, "md");
    if (a.folder) {
      folders.push_back(a.title);
      EXPECT_EQ(a.parent, std::nullopt);
      EXPECT_EQ(a.body, "");
    } else {
      ++cards;
      EXPECT_TRUE(a.parent.has_value());
    }
  }
  EXPECT_EQ(folders, (std::vector<std::string>{"一　什么是砚舟", "三　砚舟的答案", "四　砚舟使用技巧",
                                               "五　你的文字是你的"}));
  // Chapter two's three cards are skipped with it, and one card of chapter three failed.
  EXPECT_EQ(cards, 15u - 3u - 1u);
  // Index 0 is the first chapter's folder, so index 1 shows that a chapter's cards follow it
  // directly rather than coming after all the folders.
  EXPECT_EQ(guide.added[1].title, "砚舟，你的专业写作系统");
}

TEST(DemoExtras, AFreshProfileGetsBothDemosAndTheMark) {
  FakeHost host;
  std::ostringstream err;
  seed_extra_demos_once("/projects", host, err);
  EXPECT_EQ(err.str(), "");
  auto poetry = host.project(kPoetryTitle);
  EXPECT_EQ(poetry->author_value, std::string(kPoet));
  EXPECT_EQ(poetry->format_value, "txt");
  ASSERT_EQ(poetry->added.size(), 16u);
  for (const Added& a : poetry->added) {
    EXPECT_EQ(a.format, "txt");
    EXPECT_FALSE(a.folder);
    EXPECT_EQ(a.parent, std::nullopt);
  }
  auto paper = host.project(kPaperTitle);
  ASSERT_EQ(paper->added.size(), 1u);
  EXPECT_EQ(paper->added[0].title, kPaperTitle);
  EXPECT_EQ(paper->added[0].body, kPaperTypst);
  EXPECT_EQ(paper->added[0].format, "typ");
  EXPECT_EQ(paper->format_value, "typ");
  EXPECT_EQ(host.registered.size(), 2u);
  EXPECT_EQ(host.prefs[std::string(kSeededPref)], "1");

  // Once marked, nothing is touched again.
  host.opens = 0;
  seed_extra_demos_once("/projects", host, err);
  EXPECT_EQ(host.opens, 0);
}

// Only the presence of the mark matters, not its value. `projects` can be checked for emptiness
// because this test never calls `project()`, which would create an entry.
TEST(DemoExtras, AnyValueOfTheMarkCountsAsDone) {
  FakeHost host;
  host.prefs[std::string(kSeededPref)] = "0";
  std::ostringstream err;
  seed_extra_demos_once("/projects", host, err);
  EXPECT_EQ(host.opens, 0);
  EXPECT_TRUE(host.projects.empty());
}

// Poems are matched by title among cards that are not folders. Of 16 poems, 0, 3 and 7 are
// present, and poem 5 exists only as a folder, so 13 are added to the 4 entries already there. The
// edited body, the author and the format must survive, since a user may have changed them.
TEST(DemoExtras, AHalfSeededCollectionGetsOnlyTheMissingPoems) {
  FakeHost host;
  auto poetry = host.project(kPoetryTitle);
  poetry->author_value = "另一位作者";
  poetry->format_value = "md";
  for (std::size_t i : {0u, 3u, 7u}) {
    TitleBody p = split_card_text(poetry_texts()[i]);
    poetry->added.push_back({std::nullopt, p.title, "改过的正文", false, "txt"});
  }
  // A folder with a poem's title does not count as the poem.
  TitleBody fifth = split_card_text(poetry_texts()[5]);
  poetry->added.push_back({std::nullopt, fifth.title, "", true, "md"});
  std::ostringstream err;
  seed_extra_demos_once("/projects", host, err);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(poetry->author_value, "另一位作者");
  EXPECT_EQ(poetry->format_value, "md");
  EXPECT_EQ(poetry->added.size(), 4u + 13u);
  EXPECT_EQ(poetry->added[0].body, "改过的正文");
}

TEST(DemoExtras, AFailedPoetryFormatStillBuildsThePaperButLeavesTheMark) {
  FakeHost host;
  host.project(kPoetryTitle)->format_fails = true;
  std::ostringstream err;
  seed_extra_demos_once("/projects", host, err);
  // No poem is added once setting the format has failed, so the later run starts the collection
  // from nothing.
  EXPECT_TRUE(host.project(kPoetryTitle)->added.empty());
  EXPECT_EQ(err.str(), "提示：内置诗集示范建立失败（写不了 project.yaml）·不影响启动·下次首启续补。\n");
  EXPECT_EQ(host.project(kPaperTitle)->added.size(), 1u);
  EXPECT_FALSE(host.pref_get(kSeededPref));

  // The next start completes the poems and then writes the mark; the paper is not added twice.
  host.project(kPoetryTitle)->format_fails = false;
  // A new stream, because `err` still holds the first run's message and the second run must be
  // shown to print nothing.
  std::ostringstream again;
  seed_extra_demos_once("/projects", host, again);
  EXPECT_EQ(again.str(), "");
  EXPECT_EQ(host.project(kPoetryTitle)->added.size(), 16u);
  EXPECT_EQ(host.project(kPaperTitle)->added.size(), 1u);
  EXPECT_EQ(host.pref_get(kSeededPref), "1");
}

// The reverse of the poetry failure: the poems are complete, yet one unfinished demo is enough to
// withhold the mark.
TEST(DemoExtras, AFailedPaperIsReportedAndLeavesTheMark) {
  FakeHost host;
  host.project(kPaperTitle)->failing_titles = {std::string(kPaperTitle)};
  std::ostringstream err;
  seed_extra_demos_once("/projects", host, err);
  EXPECT_EQ(err.str(), "提示：内置论文示范建立失败（加不进去）·不影响启动·下次首启续补。\n");
  EXPECT_EQ(host.project(kPoetryTitle)->added.size(), 16u);
  EXPECT_FALSE(host.pref_get(kSeededPref));
}

// Uses `lstat`, so a symbolic link would be judged by itself and not by its target. The mask keeps
// the nine permission bits and drops the file type; if the call fails, the test is marked failed
// and the zeroed struct yields 0.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST(DemoFallback, APrivateFolderOfTheUserNeverTheSharedTemporaryFolder) {
  tsm_test::TempDir tmp;
  fs::create_directories(tmp / "run");
  // A new folder's mode depends on the umask, for example 0755 under 022, so it is set to exactly
  // 0700 before the runtime folder is expected to be accepted.
  fs::permissions(tmp / "run", fs::perms::owner_all, fs::perm_options::replace);
  tsm_test::EnvScope env{{"TESSOMAR_ROOT", (tmp / "root").string()}, {"XDG_RUNTIME_DIR", (tmp / "run").string()}};

  auto in_runtime = demo_fallback_dir();
  ASSERT_TRUE(in_runtime) << in_runtime.error().to_string();
  EXPECT_EQ(*in_runtime, tmp / "run" / "tessomar-demo");
  EXPECT_EQ(mode_of(*in_runtime), 0700u);
  EXPECT_TRUE(demo_fallback_dir());  // reopened the next time

  // A runtime folder others may enter is not used; the data root is.
  fs::permissions(tmp / "run", fs::perms::all, fs::perm_options::replace);
  auto in_root = demo_fallback_dir();
  ASSERT_TRUE(in_root);
  EXPECT_EQ(*in_root, tmp / "root" / "tmp" / "tessomar-demo");
  EXPECT_EQ(mode_of(tmp / "root" / "tmp"), 0700u);
  EXPECT_EQ(mode_of(*in_root), 0700u);

  // With no runtime folder named, the data root is the one in use, which is where the link is
  // planted next.
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  // The real folder must go first, since a link cannot be created at a path that exists.
  // `elsewhere` is never created, so the link dangles, and the call must refuse it rather than
  // make or use its target.
  fs::remove(*in_root);
  fs::create_directory_symlink(tmp / "elsewhere", *in_root);
  auto planted = demo_fallback_dir();
  ASSERT_FALSE(planted);
  EXPECT_NE(planted.error().to_string().find("拒绝使用"), std::string::npos);
}

}  // namespace
}  // namespace tessomar_desktop::demos

namespace tessomar_desktop::demos {
namespace {

TEST(DemoOnDisk, TheGuideAndTheExtrasOnRealProjectsOncePerProfile) {
  tsm_test::TempDir tmp;
  // Set before any project is opened, so the profile's files land in the temporary folder and the
  // mark starts out absent.
  tsm_test::EnvScope env{{"HOME", (tmp / "home").string()}, {"TESSOMAR_ROOT", (tmp / "root").string()}};
  fs::create_directories(tmp / "home");
  fs::path projects = tmp / "projects";
  fs::create_directories(projects);

  auto guide = tessomar_project::Project::open_or_create_demo(projects, kGuideTitle);
  ASSERT_TRUE(guide) << guide.error().to_string();
  // `second` tells whether the call created the project: true here, and false below when the
  // poetry collection is reopened after seeding.
  ASSERT_TRUE(guide->second);
  ProjectDemo view(guide->first);
  seed_demo(view);
  std::vector<std::string> titles;
  for (const auto& card : guide->first.list_cards()) titles.push_back(card.title);
  // Five chapter folders plus fifteen cards, listed with each chapter ahead of its own cards.
  ASSERT_EQ(titles.size(), 20u);
  EXPECT_EQ(titles[0], "一　什么是砚舟");
  EXPECT_EQ(titles[1], "砚舟，你的专业写作系统");
  EXPECT_EQ(titles.back(), "写一本书，从一张卡片开始");

  std::vector<fs::path> registered;
  // The callback writes to `registered` by reference, so that vector is declared before the host
  // and outlives it.
  ProfileDemoHost host([&](const fs::path& root) {
    registered.push_back(root);
    return tessomar_common::Status{};
  });
  std::ostringstream err;
  seed_extra_demos_once(projects, host, err);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(registered.size(), 2u);
  EXPECT_EQ(host.pref_get(kSeededPref), "1");

  auto poetry = tessomar_project::Project::open_or_create_demo(projects, kPoetryTitle);
  ASSERT_TRUE(poetry);
  EXPECT_FALSE(poetry->second);
  EXPECT_EQ(poetry->first.author(), std::string(kPoet));
  EXPECT_EQ(poetry->first.default_card_format(), "txt");
  auto poems = poetry->first.list_cards();
  ASSERT_EQ(poems.size(), 16u);
  for (std::size_t i = 0; i < poems.size(); ++i) {
    // Comparing by index also checks that the stored order of the poems is the order of the
    // built-in texts.
    EXPECT_EQ(poems[i].title, split_card_text(poetry_texts()[i]).title);
    EXPECT_EQ(poems[i].format, "txt");
  }
  auto paper = tessomar_project::Project::open_or_create_demo(projects, kPaperTitle);
  ASSERT_TRUE(paper);
  auto paper_cards = paper->first.list_cards();
  ASSERT_EQ(paper_cards.size(), 1u);
  EXPECT_EQ(paper_cards[0].format, "typ");
  EXPECT_EQ(paper->first.default_card_format(), "typ");

  // The profile is marked: deleting a demo does not bring it back.
  fs::remove_all(paper->first.root());
  seed_extra_demos_once(projects, host, err);
  EXPECT_FALSE(fs::exists(paper->first.root()));
  EXPECT_EQ(registered.size(), 2u);
}

}  // namespace
}  // namespace tessomar_desktop::demos
