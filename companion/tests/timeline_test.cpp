// The stand-in's version timeline on a temporary project, run as whole processes; the stored
// history is checked with the git command line, which reads the same repositories.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/tests/support.h"
#include "companion/tests/run_standin.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Answer {
  int exit_code = -1;
  json value;
  std::string out;

  std::string code() const {
    return value.is_object() && value["error"]["code"].is_string() ? value["error"]["code"].get<std::string>() : "";
  }
};

class Timeline : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tessomar_project::Project::write_scaffold(root_, "试验")); }

  Answer version(const std::vector<std::string>& words, const std::optional<std::string>& input = std::nullopt) {
    std::vector<std::string> args = {"--json", "--project", root_.string(), "version"};
    args.insert(args.end(), words.begin(), words.end());
    tsm_test::Ran r = tsm_test::run_standin(args, input);
    return Answer{r.exit_code, json::parse(r.out, nullptr, false), r.out};
  }

  // The answer of a call that must succeed.
  json ok(const std::vector<std::string>& words, const std::optional<std::string>& input = std::nullopt) {
    Answer a = version(words, input);
    EXPECT_EQ(a.exit_code, 0) << a.out;
    return a.value;
  }

  std::string git(std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "core.quotePath=false"});
    tsm_test::Ran r = tsm_test::run_program("/usr/bin/git", args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  // git on the project's own history.
  std::string history(std::vector<std::string> args) {
    args.insert(args.begin(), {"--git-dir", (root_ / ".tessomar" / "history").string()});
    return git(args);
  }

  void card(const std::string& rel, std::string_view text) { tsm_test::write_file(root_ / rel, text); }

  std::vector<std::string> messages(const json& log) {
    std::vector<std::string> out;
    for (const json& item : log["items"]) out.push_back(item["message"]);
    return out;
  }

  tsm_test::TempDir dir_;
  fs::path root_ = dir_ / "书";
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"TESSOMAR_ROOT", (dir_ / "data").string()},
                          {"HOME", dir_.path().string()},
                          {"GIT_CONFIG_NOSYSTEM", "1"}};
};

TEST_F(Timeline, OffUntilSwitchedOnThenOn) {
  EXPECT_EQ(ok({"status"}), json({{"enabled", false}, {"needs_consent", false}}));
  for (const auto& words : std::vector<std::vector<std::string>>{{"save", "-m", "x"}, {"log"}, {"migrate", "--drop-originals"}}) {
    Answer a = version(words);
    EXPECT_EQ(a.exit_code, 1) << words[0];
    EXPECT_EQ(a.code(), "version.not_enabled") << words[0];
  }
  EXPECT_EQ(ok({"enable"}), json({{"enabled", true}}));
  EXPECT_EQ(ok({"enable", "--accept-outer"}), json({{"enabled", true}}));  // again, and no outer repository
  EXPECT_EQ(ok({"status"}), json({{"enabled", true}, {"needs_consent", false}}));
  EXPECT_EQ(ok({"log"}), json({{"items", json::array()}, {"truncated", false}}));
}

// The history holds the text of every card, private ones too: no one but the author may enter it.
TEST_F(Timeline, TheHistoryIsTheAuthorsAlone) {
  ok({"enable"});
  const fs::path history = root_ / ".tessomar" / "history";
  auto mode = [&] {
    struct stat st{};
    EXPECT_EQ(::lstat(history.c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(), 0700u);
  card("私.md", "只给自己看\n");
  ok({"save", "-m", "一"});
  EXPECT_EQ(mode(), 0700u);
  // A history made before it was kept private is made so when next opened.
  ASSERT_EQ(::chmod(history.c_str(), 0755), 0);
  ok({"status"});
  EXPECT_EQ(mode(), 0700u);
}

// A history on disk whose own files say it is no history is set aside beside itself, untouched,
// and a new one started: the command that found it says where it went (once), and saves go on. A
// link where the history belongs is refused and nothing is moved; a folder a switch-on left before
// it wrote HEAD is no history yet.
TEST_F(Timeline, AHistoryThatCannotBeOpenedIsSetAsideAndStartedAnew) {
  ok({"enable"});
  const fs::path meta = root_ / ".tessomar";
  const fs::path history = meta / "history";
  // The object file of the newest moment, for a reference that names an object the store lacks.
  auto newest_object = [&] {
    const std::string id = this->history({"rev-parse", "timeline"}).substr(0, 40);
    return history / "objects" / id.substr(0, 2) / id.substr(2);
  };
  const struct {
    const char* what;
    const char* verb;  // the first command after the damage
    std::function<void()> damage;
  } cases[] = {
      {"a damaged config", "status", [&] { tsm_test::write_file(history / "config", "[core\n\tbare = \n"); }},
      {"HEAD that is a folder", "log", [&] {
         fs::remove(history / "HEAD");
         fs::create_directories(history / "HEAD" / "x");
       }},
      {"HEAD that names nothing", "save", [&] { tsm_test::write_file(history / "HEAD", "乱码\n"); }},
      {"no object folder", "status", [&] { fs::rename(history / "objects", history / "objects-gone"); }},
      {"a reference that is no reference", "log", [&] { tsm_test::write_file(history / "refs/heads/timeline", "半截\n"); }},
      {"the newest moment missing", "save", [&] { fs::remove(newest_object()); }},
  };
  std::size_t aside = 0;
  for (const auto& c : cases) {
    card("a.md", std::string("甲：") + c.what + "\n");
    ok({"save", "-m", "坏之前"});
    c.damage();
    const std::vector<std::string> damaged = tsm_test::tree_of(history);
    card("a.md", std::string("乙：") + c.what + "\n");
    json first = c.verb == std::string("save") ? ok({"save", "-m", "坏之后"}) : ok({c.verb});
    ASSERT_TRUE(first["set_aside"].is_object()) << c.what << " " << first;
    const std::string moved_to = first["set_aside"]["moved_to"];
    EXPECT_TRUE(moved_to.starts_with(".tessomar/history-damaged-")) << moved_to;
    EXPECT_EQ(tsm_test::tree_of(root_ / moved_to), damaged) << c.what << ": the old history is kept whole";
    EXPECT_EQ(++aside, std::count_if(fs::directory_iterator(meta), fs::directory_iterator(), [](const auto& e) {
                return e.path().filename().string().starts_with("history-damaged-");
              })) << c.what;
    // Told once: the next commands find the new history and say nothing of it.
    EXPECT_EQ(ok({"status"}), json({{"enabled", true}, {"needs_consent", false}})) << c.what;
    if (c.verb != std::string("save")) {
      EXPECT_FALSE(ok({"save", "-m", "坏之后"}).contains("set_aside"));
    }
    EXPECT_EQ(messages(ok({"log"})), (std::vector<std::string>{"坏之后"})) << c.what;
    EXPECT_EQ(this->history({"show", "timeline:a.md"}), std::string("乙：") + c.what + "\n");
  }
  fs::remove(history / "HEAD");
  EXPECT_EQ(ok({"status"}), json({{"enabled", false}, {"needs_consent", false}}));
}

// A link or something that is no folder on the history's way may be a swap that is passing: every
// verb is refused, names the place to look at and why, and nothing is followed, moved, made or
// removed; once the way is a folder again the same history answers with its moments.
TEST_F(Timeline, AHistoryBehindALinkOrNoFolderIsRefusedAndNamesThePlace) {
  ok({"enable"});
  card("a.md", "甲\n");
  const std::string first = ok({"save", "-m", "一"})["id"];
  const fs::path meta = root_ / ".tessomar";
  const fs::path outside = dir_ / "outside";
  struct Case {
    const char* place;  // relative to the project
    const char* why;
  };
  const Case cases[] = {
      {".tessomar/history", "link"},
      {".tessomar", "link"},
      {".tessomar/history/objects", "link"},
      {".tessomar/history/HEAD", "link"},
      {".tessomar/history", "not_folder"},
  };
  // What a place holds: the names below a folder, or a file's text.
  auto look = [](const fs::path& p) { return fs::is_directory(p) ? tsm_test::tree_of(p) : std::vector{tsm_test::read_file(p)}; };
  const std::vector<std::vector<std::string>> verbs = {
      {"status"}, {"log"}, {"save", "-m", "二"}, {"enable"}, {"restore", "--at", first, "--path", "a.md"}, {"migrate", "--drop-originals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.place) + " " + c.why);
    const fs::path place = root_ / c.place;
    const fs::path real = place.parent_path() / ("real-" + place.filename().string());
    fs::rename(place, real);
    fs::copy(real, outside, fs::copy_options::recursive);
    if (std::string(c.why) == "link") {
      fs::create_symlink(outside, place);
    } else {
      tsm_test::write_file(place, "不是文件夹\n");
    }
    const std::vector<std::string> before = look(outside);
    const std::vector<std::string> inside = look(real);
    for (const auto& words : verbs) {
      Answer a = version(words);
      EXPECT_EQ(a.exit_code, 1) << words[0] << " " << a.out;
      EXPECT_EQ(a.code(), "version.history_refused") << words[0] << " " << a.out;
      EXPECT_EQ(a.value["refused"]["path"], c.place) << a.out;
      EXPECT_EQ(a.value["refused"]["why"], c.why) << a.out;
      EXPECT_TRUE(a.value["refused"]["reason"].is_object()) << a.out;
      EXPECT_FALSE(a.value.contains("set_aside")) << a.out;
    }
    EXPECT_EQ(look(outside), before) << "nothing written through the link";
    EXPECT_EQ(look(real), inside) << "nothing moved or removed";
    EXPECT_EQ(tsm_test::read_file(root_ / "a.md"), "甲\n");
    fs::remove(place);
    fs::rename(real, place);
    fs::remove_all(outside);
    EXPECT_EQ(std::count_if(fs::directory_iterator(meta), fs::directory_iterator(),
                            [](const auto& e) { return e.path().filename().string().starts_with("history-damaged-"); }),
              0);
    EXPECT_EQ(messages(ok({"log"})), (std::vector<std::string>{"一"}));
  }
}

// A write killed before its rename leaves its lock or temporary behind; the next change sweeps
// them (every change holds the store's lock), so a stale reference lock never refuses every save.
TEST_F(Timeline, WhatAKilledWriteLeftIsSweptByTheNextChange) {
  ok({"enable"});
  card("a.md", "甲\n");
  ok({"save", "-m", "一"});
  const fs::path history = root_ / ".tessomar" / "history";
  const std::vector<fs::path> left = {history / "refs" / "heads" / "timeline.lock", history / "HEAD.lock",
                                      history / "objects" / "ab" / "tmp_object_git2_Xy12"};
  for (const fs::path& f : left) tsm_test::write_file(f, "半截");
  // A name of the same look that is a folder, and a link, are not what a write leaves.
  fs::create_directories(history / "refs" / "odd.lock");
  fs::create_symlink(root_ / "a.md", history / "objects" / "ab" / "tmp_object_git2_link");
  card("a.md", "乙\n");
  ok({"save", "-m", "二"});
  for (const fs::path& f : left) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::is_directory(history / "refs" / "odd.lock"));
  EXPECT_TRUE(fs::is_symlink(history / "objects" / "ab" / "tmp_object_git2_link"));
  EXPECT_EQ(messages(ok({"log"})), (std::vector<std::string>{"二", "一"}));
}

// Once loose objects pile up the history is packed, and every moment still reads back.
TEST_F(Timeline, ManyLooseObjectsArePacked) {
  ok({"enable"});
  card("a.md", "第一版\n");
  std::string first = ok({"save", "-m", "一"})["id"];
  // Objects as thousands of saves leave them: one loose file each.
  const fs::path blobs = dir_ / "blobs";
  std::string paths;
  for (int i = 0; i < 4200; ++i) {
    tsm_test::write_file(blobs / std::to_string(i), "第 " + std::to_string(i) + " 版\n");
    paths += (blobs / std::to_string(i)).string() + "\n";
  }
  tsm_test::Ran wrote = tsm_test::run_program(
      "/usr/bin/git", {"--git-dir", (root_ / ".tessomar" / "history").string(), "hash-object", "-w", "--stdin-paths"}, paths);
  ASSERT_EQ(wrote.exit_code, 0) << wrote.err;
  auto counted = [&](const std::string& key) {
    const std::string all = history({"count-objects", "-v"});
    const std::size_t at = all.find(key + ": ");
    return std::stoul(all.substr(at + key.size() + 2));
  };
  ASSERT_GE(counted("count"), 4200u);
  card("a.md", "第二版\n");
  ok({"save", "-m", "二"});
  EXPECT_EQ(counted("count"), 0u);
  EXPECT_GE(counted("in-pack"), 4200u);
  history({"fsck", "--no-dangling"});
  EXPECT_EQ(messages(ok({"log", "--path", "a.md"})), (std::vector<std::string>{"二", "一"}));
  ok({"restore", "--at", first, "--path", "a.md"});
  EXPECT_EQ(tsm_test::read_file(root_ / "a.md"), "第一版\n");
}

TEST_F(Timeline, RefusesWhatIsNotItsProjectOrItsCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string code;
  };
  fs::create_directories(dir_ / "plain");
  const std::string root = root_.string();
  const Case cases[] = {
      {{"--json", "--project", (dir_ / "plain").string(), "version", "status"}, 1, "version.store_failed"},
      {{"--json", "version", "status"}, 2, "usage.bad_arguments"},
      {{"--json", "--project", root, "version", "status", "--path", "a.md"}, 2, "usage.unknown_option"},
      {{"--json", "--project", root, "version", "log", "--page-size", "0"}, 2, "usage.bad_arguments"},
      {{"--json", "--project", root, "version", "save"}, 2, "usage.bad_arguments"},
      {{"--json", "--project", root, "version", "save", "-m", "x", "--path", "a.md"}, 2, "usage.bad_arguments"},
      {{"--json", "--project", root, "version", "migrate"}, 2, "usage.bad_arguments"},
      {{"--json", "--project", root, "version", "rewind"}, 2, "usage.unknown_command"},
  };
  for (const Case& c : cases) {
    tsm_test::Ran r = tsm_test::run_standin(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(json::parse(r.out, nullptr, false)["error"]["code"], c.code) << r.out;
  }
  // A history folder that is a link is never followed, nor made there by a switch-on.
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", root_ / ".tessomar" / "history");
  EXPECT_EQ(version({"status"}).code(), "version.history_refused");
  EXPECT_EQ(version({"enable"}).code(), "version.history_refused");
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(Timeline, SavesMomentsOfTheCardsAndListsThemPerCard) {
  ok({"enable"});
  card("a.md", "一\n");
  card("章/b.md", "乙\n");
  card("章/_.md", "章的正文\n");
  card("草稿/c.md", "不进历史\n");
  card(".藏.md", "隐藏\n");
  card("图.png", "not a card");
  tsm_test::write_file(root_ / ".ignore", "草稿/\n");

  json first = ok({"save", "-m", "第一"});
  EXPECT_EQ(first["outcome"], "saved");
  EXPECT_EQ(first["skipped"], json::array());
  EXPECT_EQ(history({"ls-tree", "-r", "--name-only", "timeline"}), "a.md\n章/_.md\n章/b.md\n");
  EXPECT_EQ(ok({"save", "-m", "没变"}), json({{"outcome", "unchanged"}, {"id", nullptr}, {"skipped", json::array()}}));

  card("a.md", "一改\n");
  json second = ok({"save", "-m", "第二"});
  EXPECT_EQ(second["outcome"], "saved");
  EXPECT_EQ(history({"rev-parse", "timeline"}), second["id"].get<std::string>() + "\n");

  json all = ok({"log"});
  EXPECT_EQ(messages(all), (std::vector<std::string>{"第二", "第一"}));
  EXPECT_EQ(all["items"][0]["id"], second["id"]);
  EXPECT_EQ(all["items"][1]["id"], first["id"]);
  for (const json& item : all["items"]) {
    EXPECT_EQ(item["explicit"], true);
    EXPECT_TRUE(item["at"].is_number_integer());
    EXPECT_LE(std::abs(item["at"].get<std::int64_t>() - static_cast<std::int64_t>(std::time(nullptr))), 60);
  }
  EXPECT_EQ(messages(ok({"log", "--path", "a.md"})), (std::vector<std::string>{"第二", "第一"}));
  EXPECT_EQ(messages(ok({"log", "--path", "章/b.md"})), (std::vector<std::string>{"第一"}));
  EXPECT_EQ(messages(ok({"log", "--path", "草稿/c.md"})), std::vector<std::string>{});
  json page = ok({"log", "--page-size", "1", "--path", "a.md"});
  EXPECT_EQ(messages(page), (std::vector<std::string>{"第二"}));
  EXPECT_EQ(page["truncated"], true);

  // A card deleted from the folder leaves the next moment and keeps its history.
  fs::remove(root_ / "章" / "b.md");
  ok({"save", "-m", "删了乙"});
  EXPECT_EQ(history({"ls-tree", "-r", "--name-only", "timeline"}), "a.md\n章/_.md\n");
  EXPECT_EQ(messages(ok({"log", "--path", "章/b.md"})), (std::vector<std::string>{"第一"}));
}

// A card's list over a long history, read in batches and on several threads, against git's own
// answer: the moments that added or changed the path. The history is written by git fast-import:
// a card changed now and then, one deleted and brought back, a folder left alone for long
// stretches (its tree shared by many moments), and cards whose folder becomes a file.
TEST_F(Timeline, ListsPerCardWhatGitListsOverALongHistory) {
  card("a.md", "一\n");
  card("章/b.md", "乙\n");
  card("章/c.md", "丙\n");
  ok({"enable"});
  const std::string base = ok({"save", "-m", "起点"})["id"];
  std::string stream;
  auto data = [&](const std::string& text) { stream += "data " + std::to_string(text.size()) + "\n" + text + "\n"; };
  for (int i = 1; i <= 300; ++i) {
    stream += "commit refs/heads/timeline\ncommitter t <t@localhost> " + std::to_string(1700000000 + i) + " +0000\n";
    data("第 " + std::to_string(i) + " 刻");
    if (i == 1) stream += "from " + base + "\n";
    stream += "M 100644 inline a.md\n";
    data("第 " + std::to_string(i) + " 稿\n");
    if (i % 97 == 0) {
      stream += "M 100644 inline 章/c.md\n";
      data("丙 " + std::to_string(i) + "\n");
    }
    if (i == 150) stream += "D 章/b.md\n";
    if (i == 200) {
      stream += "M 100644 inline 章/b.md\n";
      data("乙\n");
    }
    if (i == 250) stream += "D 章\nM 100644 inline 章\n";
    if (i == 250) data("成了文件\n");
  }
  tsm_test::Ran imported = tsm_test::run_program(
      "/usr/bin/git", {"--git-dir", (root_ / ".tessomar" / "history").string(), "fast-import", "--quiet"}, stream);
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  for (const std::string path : {"a.md", "章/b.md", "章/c.md", "章/无.md"}) {
    std::vector<std::string> expected;
    std::string listed = history({"log", "--format=%s", "--diff-filter=AM", "timeline", "--", path});
    for (std::size_t at = 0, nl; (nl = listed.find('\n', at)) != std::string::npos; at = nl + 1) expected.push_back(listed.substr(at, nl - at));
    json all = ok({"log", "--page-size", "1000", "--path", path});
    EXPECT_EQ(messages(all), expected) << path;
    EXPECT_EQ(all["truncated"], false) << path;
    if (expected.size() > 2) {
      json page = ok({"log", "--page-size", "2", "--path", path});
      EXPECT_EQ(messages(page), std::vector<std::string>(expected.begin(), expected.begin() + 2)) << path;
      EXPECT_EQ(page["truncated"], true) << path;
    }
  }
}

TEST_F(Timeline, AChangeRightAfterASaveIsSeenEvenWithTheSameSize) {
  ok({"enable"});
  card("a.md", "aaaa");
  ok({"save", "-m", "一"});
  card("a.md", "bbbb");  // same size, same second
  EXPECT_EQ(ok({"save", "-m", "二"})["outcome"], "saved");
  EXPECT_EQ(this->history({"show", "timeline:a.md"}), "bbbb");
}

TEST_F(Timeline, AutomaticCheckpointKeepsTheEditorTextExactly) {
  ok({"enable"});
  card("a.md", "磁盘上的\n");
  card("b.md", "乙\n");
  ok({"save", "-m", "第一"});
  const std::string editor = "编辑器里的\r\n最后没有换行";
  json saved = ok({"save", "-m", "换了一张卡", "--path", "a.md", "--stdin", "--auto"}, editor);
  EXPECT_EQ(saved["outcome"], "saved");
  EXPECT_EQ(this->history({"show", "timeline:a.md"}), editor);
  EXPECT_EQ(history({"show", "timeline:b.md"}), "乙\n");
  EXPECT_EQ(tsm_test::read_file(root_ / "a.md"), "磁盘上的\n");  // the file is not written
  json log = ok({"log", "--path", "a.md"});
  EXPECT_EQ(messages(log), (std::vector<std::string>{"换了一张卡", "第一"}));
  EXPECT_EQ(log["items"][0]["explicit"], false);
  EXPECT_EQ(ok({"save", "-m", "换了一张卡", "--path", "a.md", "--stdin", "--auto"}, editor)["outcome"], "unchanged");

  // The next full save reads the folder again: the disk's text is what the project holds.
  EXPECT_EQ(ok({"save", "-m", "手动"})["outcome"], "saved");
  EXPECT_EQ(this->history({"show", "timeline:a.md"}), "磁盘上的\n");

  // A card the project leaves out is not kept, and the answer says why.
  card("草稿/c.md", "丙\n");
  tsm_test::write_file(root_ / ".ignore", "草稿/\n");
  json ignored = ok({"save", "-m", "换了一张卡", "--path", "草稿/c.md", "--stdin", "--auto"}, "丙改");
  EXPECT_EQ(ignored["outcome"], "unchanged");
  ASSERT_EQ(ignored["skipped"].size(), 1u);
  EXPECT_EQ(ignored["skipped"][0]["path"], "草稿/c.md");
  EXPECT_EQ(ignored["skipped"][0]["reason"], "ignored");
  EXPECT_TRUE(ignored["skipped"][0]["by"].is_string());
}

TEST_F(Timeline, ValuesStartingWithADashStayValues) {
  ok({"enable"});
  card("-x.md", "破折号开头的卡\n");
  json saved = ok({"save", "-m=--path a.md", "--path=-x.md", "--stdin", "--auto"}, "编辑器里");
  EXPECT_EQ(saved["outcome"], "saved");
  EXPECT_EQ(history({"show", "timeline:-x.md"}), "编辑器里");
  json log = ok({"log", "--path=-x.md"});
  EXPECT_EQ(messages(log), (std::vector<std::string>{"--path a.md"}));

  // As a separate word such a value is refused rather than read as another option.
  for (const auto& words : std::vector<std::vector<std::string>>{{"save", "-m", "--auto"},
                                                                 {"log", "--path", "-x.md"},
                                                                 {"restore", "--at", "--path", "a.md"}}) {
    Answer a = version(words, "");
    EXPECT_EQ(a.exit_code, 2) << a.out;
    EXPECT_EQ(a.code(), "usage.missing_value") << a.out;
  }
}

TEST_F(Timeline, RestoreKeepsTheCurrentTextAsAMomentFirst) {
  ok({"enable"});
  card("a.md", "第一版\n");
  std::string first = ok({"save", "-m", "一"})["id"];
  card("a.md", "第二版，还没保存过\n");

  json restored = ok({"restore", "--at", first, "--path", "a.md"});
  EXPECT_EQ(tsm_test::read_file(root_ / "a.md"), "第一版\n");
  json log = ok({"log", "--path", "a.md"});
  EXPECT_EQ(messages(log), (std::vector<std::string>{"还原前的文字", "一"}));
  EXPECT_EQ(log["items"][0]["explicit"], false);
  EXPECT_EQ(restored["kept"], log["items"][0]["id"]);
  EXPECT_EQ(history({"show", log["items"][0]["id"].get<std::string>() + ":a.md"}), "第二版，还没保存过\n");

  // Restoring a card deleted since brings it back.
  fs::remove(root_ / "a.md");
  ok({"restore", "--at", first, "--path", "a.md"});
  EXPECT_EQ(tsm_test::read_file(root_ / "a.md"), "第一版\n");
}

TEST_F(Timeline, RestoreKeepsWhoMayReadTheCard) {
  ok({"enable"});
  card("私.md", "旧\n");
  std::string first = ok({"save", "-m", "一"})["id"];
  for (mode_t mode : {0600, 0444}) {
    card("私.md", "新\n");
    ASSERT_EQ(::chmod((root_ / "私.md").c_str(), mode), 0);
    ok({"restore", "--at", first, "--path", "私.md"});
    struct stat st{};
    ASSERT_EQ(::lstat((root_ / "私.md").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(tsm_test::read_file(root_ / "私.md"), "旧\n");
    ASSERT_EQ(::chmod((root_ / "私.md").c_str(), 0644), 0);
  }
}

TEST_F(Timeline, RestoreRefusesWhatItCannotDoSafely) {
  ok({"enable"});
  card("a.md", "甲\n");
  card("链/b.md", "乙\n");
  std::string moment = ok({"save", "-m", "一"})["id"];
  struct Case {
    std::string at;
    std::string path;
    std::string code;
  };
  const Case cases[] = {
      {"xyz", "a.md", "version.bad_id"},
      {std::string(40, 'A'), "a.md", "version.bad_id"},
      {std::string(40, 'a'), "a.md", "version.no_such_moment"},
      {moment, "没有.md", "version.no_such_moment"},
      {moment, "../a.md", "version.bad_path"},
      {moment, "/etc/passwd.md", "version.bad_path"},
      {moment, ".tessomar/project.yaml", "version.bad_path"},
      {moment, "链", "version.bad_path"},
  };
  for (const Case& c : cases) {
    Answer a = version({"restore", "--at", c.at, "--path", c.path});
    EXPECT_EQ(a.exit_code, 1) << c.path << " " << a.out;
    EXPECT_EQ(a.code(), c.code) << c.path << " " << a.out;
  }
  // The folder became a link that leads out of the project: the restore must not write through it.
  fs::remove_all(root_ / "链");
  fs::create_directories(dir_ / "outside");
  fs::create_directory_symlink(dir_ / "outside", root_ / "链");
  EXPECT_EQ(version({"restore", "--at", moment, "--path", "链/b.md"}).code(), "version.bad_path");
  EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
  // A card too large to be kept now is not overwritten: its text would be lost.
  std::string big(10 * 1024 * 1024 + 1, 'x');
  card("a.md", big);
  Answer refused = version({"restore", "--at", moment, "--path", "a.md"});
  EXPECT_EQ(refused.code(), "version.not_kept") << refused.out;
  EXPECT_EQ(fs::file_size(root_ / "a.md"), big.size());
}

TEST_F(Timeline, ItemsThatCannotBeKeptAreReportedAndKeepTheirPreviousVersion) {
  ok({"enable"});
  card("a.md", "甲\n");
  card("硬.md", "硬链接\n");
  ok({"save", "-m", "一"});

  card("a.md", std::string(10 * 1024 * 1024 + 1, 'x'));
  card("硬.md", "硬链接，改过\n");  // a new size, so the file is read again and its links seen
  ASSERT_EQ(::link((root_ / "硬.md").c_str(), (dir_ / "别名.md").c_str()), 0);
  card("子库/c.md", "另一个仓库的卡\n");
  fs::create_directories(root_ / "子库" / ".git");
  fs::create_symlink(dir_ / "别名.md", root_ / "链.md");
  json saved = ok({"save", "-m", "二"});

  std::map<std::string, json> by_path;
  for (const json& s : saved["skipped"]) by_path[s["path"]] = s;
  ASSERT_EQ(by_path.size(), 4u) << saved.dump();
  EXPECT_EQ(by_path["a.md"]["reason"], "too_large");
  EXPECT_EQ(by_path["a.md"]["bytes"], 10 * 1024 * 1024 + 1);
  EXPECT_EQ(by_path["a.md"]["kept_previous"], true);
  EXPECT_EQ(by_path["硬.md"]["reason"], "hard_link");
  EXPECT_EQ(by_path["硬.md"]["kept_previous"], true);
  EXPECT_EQ(by_path["子库"]["reason"], "nested_repo");
  EXPECT_EQ(by_path["子库"]["kept_previous"], false);
  EXPECT_EQ(by_path["链.md"]["reason"], "unreadable");
  EXPECT_TRUE(by_path["链.md"]["detail"].is_string());
  EXPECT_EQ(history({"ls-tree", "-r", "--name-only", "timeline"}), "a.md\n硬.md\n");
  EXPECT_EQ(this->history({"show", "timeline:a.md"}), "甲\n");
  EXPECT_EQ(history({"show", "timeline:硬.md"}), "硬链接\n");
}

// A file or folder whose name is not UTF-8 (GBK's "序" and "第一章") could never be restored under
// its name: the save lists it as skipped, for that reason.
TEST_F(Timeline, NamesThatAreNotUtf8AreListedAsSkipped) {
  ok({"enable"});
  card("a.md", "甲\n");
  card("\xD0\xF2.md", "序\n");
  card("\xB5\xDA\xD2\xBB\xD5\xC2/c.md", "第一章\n");
  json saved = ok({"save", "-m", "一"});
  std::vector<std::pair<std::string, std::string>> skipped;
  for (const json& s : saved["skipped"]) skipped.emplace_back(s["path"], s["reason"]);
  EXPECT_EQ(skipped, (std::vector<std::pair<std::string, std::string>>{
                         {"\uFFFD\uFFFD.md", "unrepresentable_name"},
                         {"\uFFFD\uFFFD\u04BB\uFFFD\uFFFD", "unrepresentable_name"}}));
  EXPECT_EQ(history({"ls-tree", "-r", "--name-only", "timeline"}), "a.md\n");
}

TEST_F(Timeline, InsideTheAuthorsRepositoryOnlyWithConsentAndWithoutTouchingIt) {
  const fs::path repo = dir_ / "仓库";
  root_ = repo / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(root_, "仓库里的书"));
  card("a.md", "甲\n");
  tsm_test::write_file(repo / "README", "readme\n");
  auto in_repo = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", repo.string(), "-c", "user.name=作者", "-c", "user.email=a@example.org"});
    return git(args);
  };
  in_repo({"init", "-q", "-b", "main"});
  in_repo({"add", "-A"});
  in_repo({"commit", "-q", "-m", "作者的提交"});
  card("a.md", "甲，作者还没提交\n");
  card("新.md", "未跟踪\n");
  auto outer_state = [&] {
    return in_repo({"status", "--porcelain", "-uall"}) + in_repo({"rev-parse", "HEAD"}) +
           in_repo({"symbolic-ref", "HEAD"}) + in_repo({"for-each-ref", "refs/heads", "refs/tags"}) +
           in_repo({"ls-files", "-s"}) + in_repo({"stash", "list"});
  };
  const std::string before = outer_state();

  EXPECT_EQ(ok({"status"}), json({{"enabled", false}, {"needs_consent", true}}));
  EXPECT_EQ(version({"save", "-m", "x"}).code(), "version.needs_consent");
  EXPECT_EQ(version({"enable"}).code(), "version.needs_consent");
  EXPECT_EQ(ok({"status"}), json({{"enabled", false}, {"needs_consent", true}}));
  EXPECT_EQ(ok({"enable", "--accept-outer"}), json({{"enabled", true}}));
  EXPECT_EQ(ok({"status"}), json({{"enabled", true}, {"needs_consent", false}}));

  std::string first = ok({"save", "-m", "第一"})["id"];
  card("a.md", "甲，又改了\n");
  ok({"save", "-m", "第二"});
  ok({"save", "-m", "换了一张卡", "--path", "a.md", "--stdin", "--auto"}, "编辑器里的甲");
  EXPECT_EQ(messages(ok({"log", "--path", "a.md"})), (std::vector<std::string>{"换了一张卡", "第二", "第一"}));
  ok({"restore", "--at", first, "--path", "a.md"});
  EXPECT_EQ(tsm_test::read_file(root_ / "a.md"), "甲，作者还没提交\n");

  EXPECT_EQ(outer_state(), before);
  EXPECT_FALSE(fs::exists(root_ / ".tessomar" / "history"));
  std::string refs = in_repo({"for-each-ref", "--format=%(refname)", "refs/tessomar"});
  EXPECT_EQ(refs.rfind("refs/tessomar/timeline/", 0), 0u) << refs;
  EXPECT_EQ(in_repo({"show", first + ":a.md"}), "甲，作者还没提交\n");  // moments hold project-relative paths
}

// In the author's repository, what that repository ignores is not kept: its .gitignore files above
// the project and inside it, and its own exclude list.
TEST_F(Timeline, InTheAuthorsRepositoryWhatItIgnoresIsNotKept) {
  const fs::path repo = dir_ / "仓库";
  root_ = repo / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(root_, "仓库里的书"));
  git({"-C", repo.string(), "init", "-q", "-b", "main"});
  tsm_test::write_file(repo / ".gitignore", "书/私密.md\n草稿/\n");
  tsm_test::write_file(repo / ".git" / "info" / "exclude", "*.old.md\n");
  card("a.md", "甲\n");
  card("私密.md", "不进仓库\n");
  card("草稿/b.md", "草稿\n");
  card("卷/c.old.md", "旧的\n");
  card("卷/_.md", "卷首\n");
  ok({"enable", "--accept-outer"});
  json saved = ok({"save", "-m", "一"});
  std::string ref = git({"-C", repo.string(), "for-each-ref", "--format=%(refname)", "refs/tessomar"});
  ref.pop_back();
  EXPECT_EQ(git({"-C", repo.string(), "ls-tree", "-r", "--name-only", ref}), "a.md\n卷/_.md\n");
  json editor = ok({"save", "-m", "编辑器", "--path", "私密.md", "--stdin", "--auto"}, "编辑器里的私密\n");
  ASSERT_EQ(editor["skipped"].size(), 1u) << editor.dump();
  EXPECT_EQ(editor["skipped"][0]["reason"], "ignored");
  EXPECT_EQ(git({"-C", repo.string(), "ls-tree", "-r", "--name-only", ref}), "a.md\n卷/_.md\n");
}

TEST_F(Timeline, MigratesOnlyARealSnapshotsFolder) {
  ok({"enable"});
  card("a.md", "现在的\n");
  ok({"save", "-m", "现在"});
  EXPECT_EQ(ok({"migrate", "--drop-originals"})["migrated"], 0);

  const fs::path snapshots = root_ / ".tessomar" / "snapshots";
  tsm_test::write_file(snapshots / "2023-01-01" / "a.md", "很早的\n");
  tsm_test::write_file(snapshots / "2024-01-01" / "a.md", "早的\n");
  const std::time_t old = std::time(nullptr) - 400 * 86400;
  for (auto [name, at] : {std::pair{"2023-01-01", old}, std::pair{"2024-01-01", old + 86400}}) {
    fs::last_write_time(snapshots / name, fs::file_time_type::clock::now() -
                                              std::chrono::seconds(std::time(nullptr) - at));
  }
  json done = ok({"migrate", "--drop-originals"});
  EXPECT_EQ(done["migrated"], 2);
  EXPECT_FALSE(fs::exists(snapshots));
  json log = ok({"log", "--path", "a.md"});
  EXPECT_EQ(messages(log), (std::vector<std::string>{"现在", "旧快照 2024-01-01", "旧快照 2023-01-01"}));
  EXPECT_NEAR(static_cast<double>(log["items"][2]["at"].get<std::int64_t>()), static_cast<double>(old), 2.0);
  EXPECT_EQ(this->history({"show", "timeline:a.md"}), "现在的\n");

  // A link at the snapshots folder is refused: neither read nor removed.
  tsm_test::write_file(dir_ / "别处" / "s1" / "a.md", "别处的\n");
  fs::create_directory_symlink(dir_ / "别处", snapshots);
  Answer refused = version({"migrate", "--drop-originals"});
  EXPECT_EQ(refused.code(), "version.migrate_failed") << refused.out;
  EXPECT_EQ(tsm_test::read_file(dir_ / "别处" / "s1" / "a.md"), "别处的\n");
  EXPECT_EQ(messages(ok({"log"})).size(), 3u);
}

}  // namespace
