// Every writer into a book, raced by someone who keeps swapping the book's folder `sub/` with a link
// to a folder outside it: a version restore, the editor's save, a tree move, a split, a trash
// restore, an import, a backup pull and a relay write; and the search index's builds and updates, raced by swaps of the book's own record
// folder and of the index's folder in it. Whatever the moment of a swap, not one byte may land outside the book, and a write
// the editor reports as done must be in the book's own folder. The check does not depend on how
// the threads are scheduled, so the test passes or fails the same on any machine; only how often a
// swap meets a write does. TSM_SWAP_RACE_OPS (operations per writer) and TSM_SWAP_RACE_SWAPS (the
// least number of swaps each writer must see) make the run longer by hand.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/folder.h"
#include "common/ident.h"
#include "common/tests/support.h"
#include "companion/collab_replica.h"
#include "companion/lexical_index.h"
#include "companion/tests/run_standin.h"
#include "project/body.h"
#include "project/body_write.h"
#include "project/project.h"
#include "project/split_text.h"
#include "workspace/templates.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace collab = tessomar_standin::collab;

std::size_t from_env(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : fallback;
}

// Swaps `book/<rel>` (a folder) and `book/<rel>-link` (a link to the outside folder) in one step,
// over and over, until told to stop; `book/<rel>` is the folder again when it has stopped.
class Swapper {
 public:
  Swapper(const fs::path& book, const std::string& rel) : sub_(book / rel), link_(book / (rel + "-link")) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (::renameat2(AT_FDCWD, sub_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0) swaps_.fetch_add(1);
        sched_yield();
      }
      if (fs::is_symlink(sub_)) ::renameat2(AT_FDCWD, sub_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE);
    });
  }
  ~Swapper() { stop(); }
  std::size_t swaps() const { return swaps_.load(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  fs::path sub_, link_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> swaps_{0};
  std::thread thread_;
};

// What one run of a writer came to.
struct Tally {
  std::size_t ops = 0, done = 0, refused = 0, swaps = 0;
};

class SwapRace : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(outside_); }

  // Makes `book/sub` a folder holding `files` and `book/sub-link` the link to the outside folder.
  void arm(const fs::path& book, const std::vector<std::pair<std::string, std::string>>& files) {
    fs::create_directories(book / "sub");
    for (const auto& [name, text] : files) tsm_test::write_file(book / "sub" / name, text);
    fs::create_symlink(outside_, book / "sub-link");
    real_sub_ = tessomar_common::Fd(::open((book / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(real_sub_.valid());
  }

  // The names of the folders in the book's real `sub/` folder, hidden ones included.
  std::vector<std::string> folders_in_real_sub() const {
    std::vector<std::string> out;
    auto real = tessomar_common::Folder::open("/proc/self/fd/" + std::to_string(real_sub_.get()));
    auto names = real ? real->names() : tessomar_common::Result<std::vector<std::string>>(real.error());
    EXPECT_TRUE(names);
    for (const std::string& name : names ? *names : std::vector<std::string>{}) {
      tessomar_common::Fd dir(::openat(real_sub_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (dir.valid()) out.push_back(name);
    }
    return out;
  }

  // The file `name` of the book's real `sub/` folder, wherever the swaps have put it.
  std::optional<std::string> in_real_sub(const std::string& name) const {
    tessomar_common::Fd fd(::openat(real_sub_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    auto bytes = tessomar_common::read_fd(fd.get());
    return bytes ? std::optional(*bytes) : std::nullopt;
  }

  // Runs `op` (true: it wrote) against the swaps of `book/<swapped>` until it has run `ops_` times
  // and seen at least `swaps_` swaps, then checks that nothing came out.
  Tally race(const std::string& writer, const fs::path& book, const std::function<bool(std::size_t)>& op,
             const std::string& swapped = "sub") {
    Tally t;
    Swapper swapper(book, swapped);
    for (; t.ops < ops_ || swapper.swaps() < swaps_; ++t.ops) (op(t.ops) ? t.done : t.refused)++;
    swapper.stop();
    t.swaps = swapper.swaps();
    EXPECT_EQ(tsm_test::tree_of(outside_), planted_) << writer << " wrote outside the book";
    std::printf("%s: %zu operations (%zu written, %zu refused) over %zu swaps\n", writer.c_str(), t.ops, t.done,
                t.refused, t.swaps);
    return t;
  }

  // The exit code and answer of `version <words>` on the book.
  static std::pair<int, json> version_of(const fs::path& book, std::vector<std::string> words) {
    std::vector<std::string> args = {"--json", "--project", book.string(), "version"};
    args.insert(args.end(), words.begin(), words.end());
    tsm_test::Ran r = tsm_test::run_standin(args);
    return std::pair(r.exit_code, json::parse(r.out, nullptr, false));
  }

  // Puts a file of the outside folder's own there, for the readers: its text must never come in.
  void plant(const std::string& name, const std::string& text) {
    tsm_test::write_file(outside_ / name, text);
    planted_ = tsm_test::tree_of(outside_);
  }

  tsm_test::TempDir dir_;
  fs::path outside_ = dir_ / "outside";
  std::vector<std::string> planted_;
  tessomar_common::Fd real_sub_;
  const std::size_t ops_ = from_env("TSM_SWAP_RACE_OPS", 12);
  const std::size_t swaps_ = from_env("TSM_SWAP_RACE_SWAPS", 200);
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"TESSOMAR_ROOT", (dir_ / "data").string()},
                          {"HOME", dir_.path().string()},
                          {"GIT_CONFIG_NOSYSTEM", "1"}};
};

TEST_F(SwapRace, AVersionRestoreLandsInTheBookOrFails) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  arm(book, {{"c.md", "第一版\n"}});
  auto version = [&](std::vector<std::string> words) { return version_of(book, std::move(words)); };
  ASSERT_EQ(version({"enable"}).first, 0);
  auto [saved, moment] = version({"save", "-m", "一"});
  ASSERT_EQ(saved, 0) << moment;
  const std::string first = moment["id"];
  tsm_test::write_file(book / "sub" / "c.md", "第二版\n");
  race("version restore", book, [&](std::size_t) {
    auto [code, answer] = version({"restore", "--at", first, "--path", "sub/c.md"});
    if (code != 0) {
      const std::string why = answer["error"].value("code", "");
      EXPECT_TRUE(why == "version.bad_path" || why == "version.write_failed" || why == "version.save_failed" ||
                  why == "version.not_kept") << answer;
    }
    return code == 0;
  });
  // A restore refused while the card's folder was in doubt is done once the swaps stop.
  EXPECT_EQ(version({"restore", "--at", first, "--path", "sub/c.md"}).first, 0);
  EXPECT_EQ(in_real_sub("c.md"), "第一版\n");
}

TEST_F(SwapRace, TheEditorsSaveLandsInTheBookOrKeepsItsText) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  arm(book, {});
  const tessomar_project::ops::BodyTarget target{book / "sub" / "s.md", book, "sub/s.md"};
  std::optional<std::string> baseline;
  race("save", book, [&](std::size_t n) {
    const std::string text = "第 " + std::to_string(n) + " 次保存";
    auto outcome = tessomar_project::ops::write_body_checked_at(target, text, baseline);
    auto* written = outcome ? std::get_if<tessomar_project::ops::BodyWriteOutcome::Written>(&outcome->v) : nullptr;
    if (written == nullptr) {
      // The editor keeps the text; the next save starts from what the real folder holds.
      auto now = in_real_sub("s.md");
      baseline = now ? std::optional(tessomar_common::fingerprint_text(*now)) : std::nullopt;
      return false;
    }
    EXPECT_EQ(in_real_sub("s.md"), tessomar_project::canonical(text)) << "a save told as done is in the book";
    baseline = written->fingerprint;
    return true;
  });
}

TEST_F(SwapRace, ATreeMoveLandsInTheBookOrFails) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  tsm_test::write_file(book / "m.md", "搬来搬去\n");
  arm(book, {});
  auto project = tessomar_project::Project::open_impl(book, false);
  ASSERT_TRUE(project) << project.error().to_string();
  auto id_at = [&](const std::string& rel) -> std::optional<std::string> {
    for (const auto& [id, meta] : project->tree().nodes)
      if (meta.path == rel && !meta.lost) return id;
    return std::nullopt;
  };
  ASSERT_TRUE(id_at("m.md"));
  race("tree move", book, [&](std::size_t) {
    // The tree as the disk has it now: a swap may have hidden the folder, and the card in it.
    (void)project->reload_local({"sub", "m.md", "sub/m.md"});
    const std::optional<std::string> sub = id_at("sub"), at_top = id_at("m.md"), inside = id_at("sub/m.md");
    if (at_top && sub) return static_cast<bool>(project->reparent(*at_top, sub));
    if (inside) return static_cast<bool>(project->reparent(*inside, std::nullopt));
    return false;
  });
  EXPECT_TRUE(tessomar_common::exists_nofollow(book / "m.md") || in_real_sub("m.md"));
}

TEST_F(SwapRace, ARelayWriteLandsInTheBookOrWaits) {
  const fs::path book = dir_ / "书";
  const fs::path room = dir_ / "relay" / "room";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  arm(book, {});
  fs::create_directories(room / "book" / "blobs");
  json index = {{"v", 1}, {"entries", json::object()}};
  collab::Baseline baseline;
  ASSERT_TRUE(collab::record(book, baseline, false));
  auto relay = tessomar_common::Folder::open(room);
  ASSERT_TRUE(relay);
  race("relay write", book, [&](std::size_t n) {
    const std::string text = "房间里的第 " + std::to_string(n) + " 版\n";
    const std::string fp = tessomar_common::sha256_hex(text);
    tsm_test::write_file(room / "book" / "blobs" / fp, text);
    index["entries"]["sub/r" + std::to_string(n % 3) + ".md"] = fp;
    tsm_test::write_file(room / "book" / "index.json", index.dump());
    auto ex = collab::exchange(book, baseline, *relay, std::nullopt, "乙");
    (void)collab::record(book, baseline, false);
    return ex && ex->written > 0;
  });
}

// A split of a card in `sub/` lands whole or not at all: after each one the real `sub/` holds either
// the folder with every piece and no card, or the card and no folder, and never a half-filled one.
TEST_F(SwapRace, ASplitLandsWholeOrNotAtAll) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  arm(book, {});
  auto project = tessomar_project::Project::open_impl(book, false);
  ASSERT_TRUE(project) << project.error().to_string();
  const std::string text = "引子\n# 一\n一的正文\n## 二\n二的正文\n";
  const std::vector<std::pair<std::string, std::string>> pieces = {
      {"引子.md", "引子\n"}, {"一.md", "# 一\n一的正文\n"}, {"二.md", "## 二\n二的正文\n"}};
  race("split", book, [&](std::size_t n) {
    const std::string card = "c" + std::to_string(n);
    tessomar_common::Fd file(::openat(real_sub_.get(), (card + ".md").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    EXPECT_EQ(::write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    (void)project->reload_local({"sub", "sub/" + card + ".md"});
    std::optional<std::string> id;
    for (const auto& [node, meta] : project->tree().nodes)
      if (meta.path == "sub/" + card + ".md" && !meta.lost) id = node;
    if (!id) return false;
    const std::vector<std::string> before = folders_in_real_sub();
    auto made = project->split(*id, tessomar_project::split::SplitMode::headings);
    std::vector<std::string> after = folders_in_real_sub();
    std::erase_if(after, [&](const std::string& name) { return std::find(before.begin(), before.end(), name) != before.end(); });
    EXPECT_LE(after.size(), 1u) << "more than one folder from one split";
    for (const std::string& name : {card, card + "-2"})
      EXPECT_FALSE(tessomar_common::exists_nofollow(book / name)) << "split at the top level";
    const std::optional<std::string> folder = after.empty() ? std::nullopt : std::optional(after[0]);
    if (folder) {
      EXPECT_FALSE(in_real_sub(card + ".md")) << "the card stayed beside its split";
      for (const auto& [name, piece] : pieces) EXPECT_EQ(in_real_sub(*folder + "/" + name), piece) << *folder;
    } else {
      EXPECT_EQ(in_real_sub(card + ".md"), text) << "the card of a split that did not land";
      EXPECT_FALSE(made) << "a split told as done is not in the book";
    }
    if (!made && !folder) {
      EXPECT_FALSE(made.error().landed()) << made.error().to_string();
    }
    return static_cast<bool>(made);
  });
  // Nothing half-made stays in the real folder.
  for (const std::string& name : folders_in_real_sub()) EXPECT_FALSE(name.starts_with(".tessomar-split-")) << name;
}

// A card of `sub/` taken out of the trash goes back to `sub/` or stays in the trash: never to the
// top level because a scan found `sub/` briefly a link.
TEST_F(SwapRace, ATrashRestoreLandsInItsFolderOrWaits) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  arm(book, {});
  auto project = tessomar_project::Project::open_impl(book, false);
  ASSERT_TRUE(project) << project.error().to_string();
  std::vector<std::string> waiting;  // entries a restore left in the trash
  race("trash restore", book, [&](std::size_t n) {
    const std::string card = "t" + std::to_string(n) + ".md";
    const std::string text = "第 " + std::to_string(n) + " 张\n";
    tessomar_common::Fd file(::openat(real_sub_.get(), card.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    EXPECT_EQ(::write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    (void)project->reload_local({"sub", "sub/" + card});
    std::optional<std::string> id;
    for (const auto& [node, meta] : project->tree().nodes)
      if (meta.path == "sub/" + card && !meta.lost) id = node;
    if (!id) return false;
    auto entry = project->move_to_trash(*id);
    if (!entry) return false;
    auto back = project->trash_restore(*entry);
    EXPECT_FALSE(tessomar_common::exists_nofollow(book / card)) << "restored to the top level";
    if (!back && back.error().landed()) {
      // In its folder, its record behind: the next reload takes it in.
      EXPECT_EQ(in_real_sub(card), text) << back.error().to_string();
      return false;
    }
    if (!back) {
      EXPECT_FALSE(in_real_sub(card)) << "a restore told as failed landed: " << back.error().to_string();
      waiting.push_back(*entry);
      return false;
    }
    EXPECT_TRUE(back->second) << "told as not in its place";
    EXPECT_EQ(in_real_sub(card), text) << "a restore told as done is in its folder";
    return true;
  });
  // What waited goes back to `sub/` once the swaps stop.
  for (const std::string& entry : waiting) {
    auto back = project->trash_restore(entry);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_TRUE(back->second) << entry;
  }
}

// An export into a folder inside the book, made on the way: the folder and the finished file land
// in the book's own `sub/`, or the export fails.
TEST_F(SwapRace, AnExportIntoTheBookLandsInItOrFails) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  tsm_test::write_file(book / "c.md", "要导出的卡\n");
  arm(book, {});
  race("export into the book", book, [&](std::size_t n) {
    const std::string title = "稿" + std::to_string(n);
    tsm_test::Ran r = tsm_test::run_standin({"--project", book.string(), "--json", "export-md", "--out-dir",
                                             (book / "sub" / "out").string(), "--title", title});
    if (r.exit_code != 0) {
      EXPECT_NE(r.out.find("export."), std::string::npos) << r.out;
      return false;
    }
    EXPECT_TRUE(in_real_sub("out/" + title + ".md")) << "an export told as done is in the book: " << r.out;
    // Taken out again, so that the next export's book is this one's, not this one grown.
    tessomar_common::Fd out(::openat(real_sub_.get(), "out", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    EXPECT_EQ(::unlinkat(out.get(), (title + ".md").c_str(), 0), 0);
    return true;
  });
}

// The same card imported again and again into the book's `sub/` while it is swapped: each lands in
// the book or is refused, and the records of cards lost from sight while `sub/` was a link do not
// pile up in the tree record once the swaps stop and the book is read again.
TEST_F(SwapRace, ImportsIntoTheSwappedFolderLeaveNoLostRecordsBehind) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  arm(book, {{"c.md", "书里的字\n"}});
  tsm_test::write_file(dir_ / "src" / "稿.md", "要导入的稿\n");
  std::string sub_id;
  {
    auto project = tessomar_project::Project::open_impl(book, false);
    ASSERT_TRUE(project) << project.error().to_string();
    for (const auto& [id, node] : project->built().resolved)
      if (node.rel == "sub") sub_id = id;
  }
  ASSERT_FALSE(sub_id.empty());
  race("import into the book", book, [&](std::size_t) {
    tsm_test::Ran r = tsm_test::run_standin(
        {"--project", book.string(), "--json", "import", "--to", sub_id, "--", (dir_ / "src" / "稿.md").string()});
    return r.exit_code == 0 && r.out.find("\"imported\"") != std::string::npos;
  });
  auto project = tessomar_project::Project::open_impl(book, false);
  ASSERT_TRUE(project) << project.error().to_string();
  std::size_t lost = 0, live = 0;
  for (const auto& [id, meta] : project->tree().nodes) (meta.lost ? lost : live)++;
  const auto bytes = fs::file_size(book / ".tessomar" / "tree.yaml");
  std::printf("after the imports: %zu live records, %zu lost, tree.yaml %ju bytes\n", live, lost, static_cast<std::uintmax_t>(bytes));
  EXPECT_EQ(lost, 0u) << tsm_test::read_file(book / ".tessomar" / "tree.yaml");
}

// The history's own folder swapped for a link while moments are saved, listed and restored: nothing
// lands outside, and once the swaps stop the history lists, saves and restores as before.
TEST_F(SwapRace, TheHistoryStaysInTheBookAndUsable) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  tsm_test::write_file(book / "c.md", "第 0 版\n");
  auto version = [&](std::vector<std::string> words) { return version_of(book, std::move(words)); };
  ASSERT_EQ(version({"enable"}).first, 0);
  auto [saved, moment] = version({"save", "-m", "起点"});
  ASSERT_EQ(saved, 0) << moment;
  const std::string first = moment["id"];
  fs::create_symlink(outside_, book / ".tessomar" / "history-link");
  race("history save, log and restore", book, [&](std::size_t n) {
    switch (n % 3) {
      case 0:
        tsm_test::write_file(book / "c.md", "第 " + std::to_string(n) + " 版\n");
        return version({"save", "-m", "第 " + std::to_string(n) + " 次"}).first == 0;
      case 1:
        return version({"log"}).first == 0;
      default:
        return version({"restore", "--at", first, "--path", "c.md"}).first == 0;
    }
  }, ".tessomar/history");
  tsm_test::write_file(book / "c.md", "之后\n");
  auto [after, kept] = version({"save", "-m", "之后"});
  EXPECT_EQ(after, 0) << kept;
  auto [listed, log] = version({"log"});
  ASSERT_EQ(listed, 0) << log;
  ASSERT_FALSE(log["items"].empty());
  EXPECT_EQ(log["items"][0]["message"], "之后");
  EXPECT_EQ(version({"restore", "--at", first, "--path", "c.md"}).first, 0);
  EXPECT_EQ(tsm_test::read_file(book / "c.md"), "第 0 版\n");
}

// The readers, raced the same way with a card of the outside folder's own under the card's name:
// no moment, no scan and no save check may take its text or its fingerprint for the book's.
constexpr const char* kOutsideText = "外面的字，不属于这本书\n";

TEST_F(SwapRace, AVersionSaveKeepsOnlyTheBooksText) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  arm(book, {{"c.md", "书里的字\n"}});
  plant("c.md", kOutsideText);
  auto version = [&](std::vector<std::string> words) { return version_of(book, std::move(words)); };
  ASSERT_EQ(version({"enable"}).first, 0);
  race("version save", book, [&](std::size_t n) {
    // A change outside the swapped folder, so that every save makes a moment.
    tsm_test::write_file(book / "top.md", "第 " + std::to_string(n) + " 次\n");
    return version({"save", "-m", std::to_string(n)}).first == 0;
  });
  const std::string git_dir = "--git-dir=" + (book / ".tessomar" / "history").string();
  tsm_test::Ran moments = tsm_test::run_program("/usr/bin/git", {git_dir, "log", "--format=%H", "timeline"});
  ASSERT_EQ(moments.exit_code, 0) << moments.err;
  std::size_t looked = 0;
  for (std::size_t at = 0; at < moments.out.size();) {
    const std::size_t end = moments.out.find('\n', at);
    const std::string id = moments.out.substr(at, end - at);
    at = end == std::string::npos ? moments.out.size() : end + 1;
    tsm_test::Ran card = tsm_test::run_program("/usr/bin/git", {git_dir, "show", id + ":sub/c.md"});
    if (card.exit_code == 0) {
      EXPECT_EQ(card.out, "书里的字\n") << "moment " << id;
    }
    ++looked;
  }
  EXPECT_GT(looked, 0u);
}

TEST_F(SwapRace, TheProjectsReloadReadsOnlyTheBooksCards) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  arm(book, {{"c.md", "书里的字\n"}});
  plant("c.md", kOutsideText);
  auto project = tessomar_project::Project::open_impl(book, false);
  ASSERT_TRUE(project) << project.error().to_string();
  const std::string outside_print = tessomar_common::sha256_hex(kOutsideText);
  race("reload", book, [&](std::size_t n) {
    // The card's own text changes between scans, so that every scan reads it again.
    tessomar_common::Fd sub(::openat(real_sub_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    tessomar_common::Fd file(::openat(sub.get(), "c.md", O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    const std::string own = "书里的第 " + std::to_string(n) + " 版\n";
    EXPECT_EQ(::write(file.get(), own.data(), own.size()), static_cast<ssize_t>(own.size()));
    if (!project->reload_local({"sub", "sub/c.md"})) return false;
    for (const auto& [id, meta] : project->tree().nodes) {
      if (meta.path != "sub/c.md" || meta.lost) continue;
      EXPECT_NE(meta.sha256 ? meta.sha256->text() : std::string(), outside_print) << "the outside file's fingerprint";
      if (auto card = project->get_card(id)) {
        EXPECT_NE(card->body, kOutsideText) << "the outside file's text";
      }
      return true;
    }
    return false;
  });
}

TEST_F(SwapRace, TheSaveCheckNeverOffersTheOutsideText) {
  const fs::path book = dir_ / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  arm(book, {{"s.md", "书里的字\n"}});
  plant("s.md", kOutsideText);
  const tessomar_project::ops::BodyTarget target{book / "sub" / "s.md", book, "sub/s.md"};
  std::optional<std::string> baseline = tessomar_common::fingerprint_text(*in_real_sub("s.md"));
  race("save check", book, [&](std::size_t n) {
    auto outcome = tessomar_project::ops::write_body_checked_at(target, "第 " + std::to_string(n) + " 次保存", baseline);
    if (!outcome) return false;
    if (auto* changed = std::get_if<tessomar_project::ops::BodyWriteOutcome::ChangedOnDisk>(&outcome->v)) {
      EXPECT_NE(changed->disk_text, kOutsideText) << "the outside file offered as the disk's text";
      ADD_FAILURE() << "a save from the card's own text told as changed on disk";
    }
    auto* written = std::get_if<tessomar_project::ops::BodyWriteOutcome::Written>(&outcome->v);
    if (written) baseline = written->fingerprint;
    return written != nullptr;
  });
}

// Two computers of one backup, each with a data root of its own, sharing one cloud folder: the
// book is made on A, backed up, and restored and pulled on B.
struct TwoComputers {
  struct Computer {
    fs::path data, home;
  };
  fs::path cloud;
  Computer a, b;
  fs::path mine, theirs;  // the book on A and on B

  explicit TwoComputers(const fs::path& dir)
      : cloud(dir / "cloud"), a{dir / "a", dir / "a-home"}, b{dir / "b", dir / "b-home"} {}

  std::pair<int, json> at(const Computer& c, std::vector<std::string> args,
                          const std::optional<std::string>& input = std::nullopt) const {
    std::vector<std::string> full{"TESSOMAR_ROOT=" + c.data.string(), "HOME=" + c.home.string(),
                                  "TESSOMAR_CLOUD=" + cloud.string(), "TESSOMAR_STANDIN_SCRYPT_LOG_N=10",
                                  TSM_STANDIN_PATH};
    full.insert(full.end(), args.begin(), args.end());
    tsm_test::Ran r = tsm_test::run_program("/usr/bin/env", full, input);
    auto lines = tsm_test::json_lines(r.out);
    return std::pair(r.exit_code, lines.empty() ? json() : lines.back());
  }

  // Makes the book on A with `files`, backs it up, and brings it to B.
  void set_up(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const Computer* c : {&a, &b}) fs::create_directories(c->home);
    auto made = tessomar_workspace::create_project_unique_at(a.data, a.home / "tessomar", "雨书", "blank");
    ASSERT_TRUE(made) << made.error().to_string();
    mine = *made;
    for (const auto& [rel, text] : files) tsm_test::write_file(mine / rel, text);
    (void)tessomar_project::Project::open_impl(mine, false);
    const std::string passphrase = "雨夜听风 remember";
    ASSERT_EQ(at(a, {"--json", "sync", "enable", "--passphrase-stdin"}, passphrase).first, 0);
    ASSERT_EQ(at(a, {"--json", "sync", "on", "--all"}).first, 0);
    ASSERT_EQ(at(b, {"--json", "sync", "restore", "--passphrase-stdin"}, passphrase).first, 0);
    ASSERT_EQ(at(b, {"--json", "sync", "pull", "--all"}).second["failed"], 0);
    for (const json& p : at(b, {"--json", "projects", "ls"}).second)
      if (p["title"] == "雨书") theirs = p["root"].get<std::string>();
    ASSERT_FALSE(theirs.empty());
  }
};

TEST_F(SwapRace, ABackupPullLandsInTheBookOrFails) {
  TwoComputers two(dir_.path());
  ASSERT_NO_FATAL_FAILURE(two.set_up({{"sub/p.md", "云上的第一版\n"}}));
  fs::create_symlink(outside_, two.theirs / "sub-link");
  real_sub_ = tessomar_common::Fd(::open((two.theirs / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(real_sub_.valid());
  race("backup pull", two.theirs, [&](std::size_t n) {
    tsm_test::write_file(two.mine / "sub" / "p.md", "云上的第 " + std::to_string(n + 2) + " 版\n");
    tsm_test::write_file(two.mine / "sub" / ("new" + std::to_string(n) + ".md"), "新卡\n");
    EXPECT_EQ(two.at(two.a, {"--json", "sync", "push"}).first, 0);
    auto [code, done] = two.at(two.b, {"--json", "sync", "pull", "--all"});
    return code == 0 && done["failed"] == 0;
  });
}

// B pushes while its `sub/` is being swapped, then A pulls: a folder that was briefly a link is in
// doubt, never emptied, so A keeps every card, inside `sub/` and out, and nothing goes to a trash.
TEST_F(SwapRace, ABackupPushLosesNoCardOnTheOtherComputer) {
  TwoComputers two(dir_.path());
  const std::vector<std::pair<std::string, std::string>> cards = {
      {"a.md", "外面的卡\n"}, {"sub/p.md", "里面的一\n"}, {"sub/q.md", "里面的二\n"}};
  ASSERT_NO_FATAL_FAILURE(two.set_up(cards));
  fs::create_symlink(outside_, two.theirs / "sub-link");
  race("backup push, then pull elsewhere", two.theirs, [&](std::size_t n) {
    // A change outside the swapped folder, so that every push has something to send.
    tsm_test::write_file(two.theirs / "b.md", "乙的第 " + std::to_string(n) + " 次\n");
    auto [pushed, answer] = two.at(two.b, {"--json", "sync", "push"});
    EXPECT_EQ(two.at(two.a, {"--json", "sync", "pull", "--all"}).first, 0);
    for (const auto& [rel, text] : cards)
      EXPECT_EQ(tsm_test::read_file(two.mine / rel), text) << rel << " lost on the other computer after push " << n
                                                           << ": " << answer;
    return pushed == 0 && answer["failed"].empty();
  });
  if (fs::exists(two.mine / ".tessomar" / "trash")) {
    EXPECT_EQ(tsm_test::tree_of(two.mine / ".tessomar" / "trash"), std::vector<std::string>{})
        << "a card of the other computer went to its trash";
  }
}

// The index is a cache: a build or update a swap meets may fail, and the next search builds again.
// Builds from nothing and updates (a card changed between them) alternate, so both the fresh
// folder swapped in and the files replaced in the index's folder meet the swaps.
TEST_F(SwapRace, TheSearchIndexLandsInTheBookOrFails) {
  namespace lexical = tessomar_standin::lexical;
  for (const std::string swapped : {".tessomar", ".tessomar/search"}) {
    const fs::path book = dir_ / ("书" + std::to_string(swapped.size()));
    ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
    for (int i = 0; i < 3; ++i) tsm_test::write_file(book / ("c" + std::to_string(i) + ".md"), "雨夜第 " + std::to_string(i) + " 章\n");
    ASSERT_TRUE(tessomar_project::Project::open_impl(book, false));
    ASSERT_TRUE(lexical::Index::open_current(book));
    fs::create_symlink(outside_, book / (swapped + "-link"));
    race("search index (" + swapped + " swapped)", book, [&](std::size_t n) {
      tsm_test::write_file(book / "c0.md", "雨夜第 " + std::to_string(n) + " 次改\n");
      if (n % 2 == 0) return static_cast<bool>(lexical::Index::open_current(book));
      lexical::CatalogJob catalog(book);
      return static_cast<bool>(lexical::build_index(book, catalog, lexical::tree_stamp(book).value_or("none")));
    }, swapped);
  }
}

}  // namespace
