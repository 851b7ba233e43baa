/*
 * Runs a real FolderWatch over a temporary folder: a test starts the watch, changes files on disk,
 * and lets collect() poll the descriptor and gather events until the expected ones have arrived.
 * Checks then run on the gathered list, whose paths are relative to the watched root. That a path
 * is not reported can only be shown by waiting for a different event, so such tests end on a
 * change that must be seen. One test replaces the call that adds inotify watches, through a
 * process-wide hook.
 */
#include "platform/watch.h"

#include <poll.h>
#include <sys/inotify.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/tests/support.h"

namespace {

using platform::FolderWatch;
using platform::WatchEvent;
using Kind = WatchEvent::Kind;
using Why = WatchEvent::Why;
namespace fs = std::filesystem;

// The path must match in full, so an event for a file does not stand in for one of its folder.
bool has(const std::vector<WatchEvent>& events, Kind kind, const std::string& path) {
  for (const auto& e : events) {
    if (e.kind == kind && e.path == path) return true;
  }
  return false;
}

bool has_rescan(const std::vector<WatchEvent>& events, Why why) {
  for (const auto& e : events) {
    if (e.kind == Kind::rescan && e.why == why) return true;
  }
  return false;
}

// Kinds print as their enum numbers, for the failure messages of the checks.
std::string describe(const std::vector<WatchEvent>& events) {
  std::string s;
  for (const auto& e : events) s += std::to_string(static_cast<int>(e.kind)) + ":" + e.path + " ";
  return s;
}

// Reads through the watch's descriptor, as a socket notifier would, until `done` holds for what
// arrived or twenty seconds pass (they are queued before the change returns, so on time they come
// at once).
std::vector<WatchEvent> collect(FolderWatch& w, const std::function<bool(const std::vector<WatchEvent>&)>& done) {
  std::vector<WatchEvent> got;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // `done` is tried before the clock, so events that satisfy it end the wait without another poll.
  // The 50 ms poll below keeps a quiet descriptor from holding the loop past its deadline.
  while (!done(got) && std::chrono::steady_clock::now() < until) {
    pollfd p{w.fd(), POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      // Events add up over several reads, so the two halves of a rename may arrive separately.
      for (auto& e : w.read_events()) got.push_back(std::move(e));
    }
  }
  return got;
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Gives each test a fresh watched folder, `root_`, and beside it `outside_`, which is not watched.
// Both lie in one temporary folder so that a plain rename can move entries between them.
class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / ".tessomar");
    fs::create_directories(outside_ / "folder" / "deeper");
    write(outside_ / "loose.md", "外来");
    write(outside_ / "folder" / "deeper" / "inner.md", "里面");
  }
  // Declared first because the two paths below are built from it.
  tsm_test::TempDir dir_;
  fs::path root_ = dir_ / "book";
  fs::path outside_ = dir_ / "elsewhere";
};

TEST_F(Watch, SeesEveryKindOfChangeAndFollowsNewFolders) {
  auto w = FolderWatch::start(root_);
  ASSERT_TRUE(w) << std::strerror(errno);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::pair<Kind, std::string>> expect;
    std::string stale = "";  // a path that must not be reported
  };
  // The steps share one watch and build on each other: x.md is created, changed, renamed to y.md
  // and then moved out. Moving or dropping a step breaks the later ones that use its files.
  const Step steps[] = {
      {"create", [&] { write(root_ / "a" / "x.md", "雨"); }, {{Kind::created, "a/x.md"}}},
      {"change", [&] { write(root_ / "a" / "x.md", "雨声"); }, {{Kind::changed, "a/x.md"}}},
      {"rename inside", [&] { fs::rename(root_ / "a" / "x.md", root_ / "y.md"); },
       {{Kind::removed, "a/x.md"}, {Kind::created, "y.md"}}},
      {"move in", [&] { fs::rename(outside_ / "loose.md", root_ / "loose.md"); }, {{Kind::created, "loose.md"}}},
      {"move out", [&] { fs::rename(root_ / "y.md", outside_ / "y.md"); }, {{Kind::removed, "y.md"}}},
      {"delete", [&] { fs::remove(root_ / "loose.md"); }, {{Kind::removed, "loose.md"}}},
      {"new nested folders",
       [&] {
         // inotify watches single folders, not trees, so z.md may be written before b/c has a
         // watch. The created event expected for it must come even then.
         fs::create_directories(root_ / "b" / "c");
         write(root_ / "b" / "c" / "z.md", "新");
       },
       {{Kind::created, "b"}, {Kind::created, "b/c/z.md"}}},
      {"inside a new folder", [&] { write(root_ / "b" / "c" / "z.md", "新的"); }, {{Kind::changed, "b/c/z.md"}}},
      {"folder moved in", [&] { fs::rename(outside_ / "folder", root_ / "folder"); },
       {{Kind::created, "folder"}, {Kind::created, "folder/deeper/inner.md"}}},
      {"inside a folder moved in", [&] { write(root_ / "folder" / "deeper" / "inner.md", "改"); },
       {{Kind::changed, "folder/deeper/inner.md"}}},
      {"folder renamed", [&] { fs::rename(root_ / "b", root_ / "b2"); }, {{Kind::removed, "b"}, {Kind::created, "b2"}}},
      {"inside a renamed folder", [&] { write(root_ / "b2" / "c" / "z.md", "再改"); },
       {{Kind::changed, "b2/c/z.md"}},
       "b/c/z.md"},
      {"folder moved out", [&] { fs::rename(root_ / "b2", outside_ / "b2"); }, {{Kind::removed, "b2"}}},
      {"inside a folder moved out",
       [&] {
         // This write should bring no event, which gives collect() nothing to wait for. The
         // sentinel is written after it, so once the sentinel is reported, an event for the
         // earlier write would have been queued ahead of it.
         write(outside_ / "b2" / "c" / "z.md", "外面改");
         write(root_ / "sentinel.md", "");
       },
       {{Kind::created, "sentinel.md"}},
       "b2/c/z.md"},
      {"folder deleted", [&] { fs::remove_all(root_ / "folder"); }, {{Kind::removed, "folder"}}},
  };
  for (const Step& s : steps) {
    s.act();
    // Extra events are allowed and order does not matter; a step waits only until each expected
    // pair is there.
    auto got = collect(*w, [&](const auto& events) {
      for (const auto& [kind, path] : s.expect) {
        if (!has(events, kind, path)) return false;
      }
      return true;
    });
    for (const auto& [kind, path] : s.expect) {
      EXPECT_TRUE(has(got, kind, path)) << s.what << ": " << path << " in " << describe(got);
    }
    // Looks only at the events gathered in this step, and passes at once where the step names no
    // stale path.
    for (const auto& e : got) EXPECT_TRUE(s.stale.empty() || e.path != s.stale) << s.what;
  }
}

TEST_F(Watch, RecordFoldersAreNotReported) {
  // Made before the watch starts, while .jj below is made after, so both the first walk and the
  // handling of new folders have to skip such names.
  fs::create_directories(root_ / "a" / ".git");
  auto w = FolderWatch::start(root_);
  ASSERT_TRUE(w);
  write(root_ / ".tessomar" / "tree.yaml", "nodes: {}\n");
  write(root_ / "a" / ".git" / "HEAD", "ref");
  fs::create_directories(root_ / ".jj");
  // Written last: when its event arrives, those of the record folders, had there been any, would
  // already be in the list.
  write(root_ / "after.md", "x");
  auto got = collect(*w, [](const auto& events) { return has(events, Kind::created, "after.md"); });
  ASSERT_TRUE(has(got, Kind::created, "after.md")) << describe(got);
  for (const auto& e : got) {
    EXPECT_EQ(e.path.find(".tessomar"), std::string::npos) << e.path;
    EXPECT_EQ(e.path.find(".git"), std::string::npos) << e.path;
    EXPECT_EQ(e.path.find(".jj"), std::string::npos) << e.path;
  }
}

TEST_F(Watch, AnOverflowedQueueAsksForARescanAndWatchingGoesOn) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  limit_file >> limit;
  // The number of files written below grows with the limit, hence the cap. With a limit of 16384
  // it is 8692 files, at least 17384 events, which is more than the queue holds.
  if (limit <= 0 || limit > 200000) GTEST_SKIP() << "queue limit " << limit;
  auto w = FolderWatch::start(root_);
  ASSERT_TRUE(w);
  // Each file makes at least two events (created, then written and closed); nothing is read meanwhile.
  for (long i = 0; i < limit / 2 + 500; ++i) write(root_ / "a" / std::to_string(i), "");
  // The queue is full by now, so inotify drops this folder's own event, and the watch has to find
  // the folder another way before later.md can be reported.
  fs::create_directories(root_ / "made_while_full");
  auto got = collect(*w, [](const auto& events) { return has_rescan(events, Why::overflow); });
  ASSERT_TRUE(has_rescan(got, Why::overflow));
  write(root_ / "made_while_full" / "later.md", "x");
  got = collect(*w, [](const auto& events) { return has(events, Kind::created, "made_while_full/later.md"); });
  EXPECT_TRUE(has(got, Kind::created, "made_while_full/later.md")) << describe(got);
}

TEST_F(Watch, TheWatchLimitAsksForARescan) {
  fs::create_directories(root_ / "full_at_start");
  // Fails for paths containing "full_" with ENOSPC, the error inotify_add_watch gives at the
  // user's watch limit, and passes the others to the real call. It has to be set before start(),
  // which already meets full_at_start.
  platform::watch_hooks().add_watch = [](int fd, const char* path, std::uint32_t mask) {
    if (std::string(path).find("full_") != std::string::npos) {
      errno = ENOSPC;
      return -1;
    }
    return ::inotify_add_watch(fd, path, mask);
  };
  auto w = FolderWatch::start(root_);
  ASSERT_TRUE(w);
  // Known at the start, so readable at once.
  pollfd p{w->fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1);
  auto first = w->read_events();
  EXPECT_TRUE(has_rescan(first, Why::watch_limit)) << describe(first);
  // The rescan is handed out once; a second read with no new change returns nothing.
  EXPECT_TRUE(w->read_events().empty());

  fs::create_directories(root_ / "full_later");
  auto got = collect(*w, [](const auto& events) { return has_rescan(events, Why::watch_limit); });
  EXPECT_TRUE(has_rescan(got, Why::watch_limit)) << describe(got);
  // A folder that cannot be watched is still reported as created.
  EXPECT_TRUE(has(got, Kind::created, "full_later"));
  // The hooks outlive the test, so they are cleared for the ones that run after it.
  platform::watch_hooks() = {};
}

TEST_F(Watch, TheRootGoingAwayAsksForARescan) {
  auto w = FolderWatch::start(root_);
  ASSERT_TRUE(w);
  // An inotify watch stays with the folder itself and not with its name, so it lives on after this
  // rename, and the watch has to report that the root's path is gone.
  fs::rename(root_, dir_ / "moved");
  auto got = collect(*w, [](const auto& events) { return has_rescan(events, Why::root_gone); });
  EXPECT_TRUE(has_rescan(got, Why::root_gone)) << describe(got);
  // Nothing stands at the old path any more, so a new watch cannot start there.
  EXPECT_FALSE(FolderWatch::start(root_));
}

}  // namespace
