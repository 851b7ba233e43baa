// Folders others write: a file is read only when it is a plain file within its bound, a lock is
// taken only on a plain file, and nothing below the starting folder is reached through a link, so
// whatever is planted is refused with its reason, without a hang, and nothing lands outside.

#include "common/folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/fs.h"
#include "common/tests/support.h"

namespace {

using namespace tessomar_common;
using namespace std::chrono;
using tsm_test::Planted;
using tsm_test::TempDir;
using tsm_test::write_file;

constexpr FileBound kSmall{8, "测试文件"};
constexpr Planted kPlanted[] = {Planted::sparse_giant, Planted::fifo, Planted::link};

ErrorKind kind_for(Planted what) { return what == Planted::sparse_giant ? ErrorKind::too_large : ErrorKind::not_regular; }

TEST(ReadBounded, ReadsAPlainFileUpToItsBoundAndNothingElse) {
  TempDir dir;
  write_file(dir / "full", "12345678");
  write_file(dir / "over", "123456789");
  auto full = read_bounded(dir / "full", kSmall);
  ASSERT_TRUE(full) << full.error().to_string();
  EXPECT_EQ(*full, "12345678");
  auto over = read_bounded(dir / "over", kSmall);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), ErrorKind::too_large);
  EXPECT_NE(over.error().message().find("测试文件"), std::string::npos) << over.error().message();
  auto missing = read_bounded(dir / "missing", kSmall);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().errnum(), ENOENT);
  std::filesystem::create_directory(dir / "folder");
  auto folder = read_bounded(dir / "folder", kSmall);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), ErrorKind::not_regular);
}

// Each is refused without being read: the giant is never allocated for, the pipe never waited on,
// the link never followed (its target would read fine).
TEST(ReadBounded, RefusesWhatIsPlantedAtTheNameWithItsReason) {
  TempDir dir;
  write_file(dir / "target", "fine");
  for (Planted what : kPlanted) {
    tsm_test::plant(dir / "file", what, dir / "target");
    Result<std::string> got = std::string();
    ASSERT_TRUE(tsm_test::ends_within([&] { got = read_bounded(dir / "file", file_bound::kCard); }))
        << tsm_test::planted_name(what);
    ASSERT_FALSE(got) << tsm_test::planted_name(what);
    EXPECT_EQ(got.error().kind(), kind_for(what)) << tsm_test::planted_name(what) << ": " << got.error().to_string();
    EXPECT_NE(got.error().to_string().find((dir / "file").string()), std::string::npos) << got.error().to_string();
    auto text = read_text(dir / "file", file_bound::kCard);
    EXPECT_FALSE(text) << tsm_test::planted_name(what);
  }
}

// A link, pipe or folder at a lock's name is refused before anything is created: the link's target
// does not appear.
TEST(LockRefusals, NothingButAPlainFileIsTakenForALock) {
  TempDir dir;
  for (Planted what : {Planted::fifo, Planted::link}) {
    tsm_test::plant(dir / "meta/tree.lock", what, dir / "elsewhere");
    std::optional<Result<LockHandle>> got;
    ASSERT_TRUE(tsm_test::ends_within([&] { got.emplace(lock_exclusive(dir / "meta/tree.lock", seconds(1))); }));
    ASSERT_FALSE(*got) << tsm_test::planted_name(what);
    EXPECT_EQ(got->error().kind(), ErrorKind::not_regular) << got->error().to_string();
    EXPECT_FALSE(exists_nofollow(dir / "elsewhere")) << tsm_test::planted_name(what);
    auto below = lock_below(dir.path(), "meta/tree.lock", seconds(1));
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error().kind(), ErrorKind::not_regular);
  }
  std::filesystem::remove(dir / "meta/tree.lock");
  std::filesystem::create_directory(dir / "meta/tree.lock");
  EXPECT_FALSE(lock_exclusive(dir / "meta/tree.lock", seconds(0)));
  std::filesystem::remove(dir / "meta/tree.lock");
  EXPECT_TRUE(lock_exclusive(dir / "meta/tree.lock", seconds(0)));
}

// A folder replaced with a link is refused at every level below the start: no lock, no file and no
// folder appear where it points, and nothing is read from there.
TEST(Folder, NeverReachesBelowThroughALink) {
  TempDir dir;
  std::filesystem::create_directories(dir / "outside");
  write_file(dir / "outside/index.json", "{}");
  std::filesystem::create_directories(dir / "project");
  std::filesystem::create_symlink(dir / "outside", dir / "project/.tessomar");
  auto root = Folder::open(dir / "project");
  ASSERT_TRUE(root);
  for (const char* rel : {".tessomar", ".tessomar/crdt"}) {
    auto made = root->make_below(rel);
    ASSERT_FALSE(made) << rel;
    EXPECT_TRUE(made.error().errnum() == ELOOP || made.error().errnum() == ENOTDIR) << made.error().to_string();
    EXPECT_FALSE(root->open_below(rel)) << rel;
  }
  EXPECT_FALSE(lock_below(dir / "project", ".tessomar/tree.lock", seconds(0)));
  EXPECT_EQ(tsm_test::list_dir(dir / "outside"), std::vector<std::string>{"index.json"});
}

// A folder the author names is reached without following a link below the author's home, while
// the home itself may be reached through links (a system that keeps /home under /var).
TEST(Folder, AnAuthorsFolderIsMadeThroughTheHomesLinksButNoneBelowIt) {
  TempDir dir;
  std::filesystem::create_directories(dir / "var/home/me/book/sub");
  std::filesystem::create_directories(dir / "outside");
  std::filesystem::create_symlink(dir / "var/home", dir / "home");
  std::filesystem::create_symlink(dir / "outside", dir / "var/home/me/book/linked");
  const char* was = std::getenv("HOME");
  const std::string kept = was == nullptr ? std::string() : was;
  ::setenv("HOME", (dir / "home/me").c_str(), 1);
  auto made = Folder::make_unlinked(dir / "home/me/book/sub/out");
  EXPECT_TRUE(made) << made.error().to_string();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "var/home/me/book/sub/out"));
  for (const char* refused : {"home/me/book/linked/out", "home/me/book/linked"}) {
    auto through = Folder::make_unlinked(dir / refused);
    ASSERT_FALSE(through) << refused;
    EXPECT_EQ(through.error().kind(), ErrorKind::not_regular) << refused;
  }
  // Outside the home every link on the way is refused, the home's own too.
  ::setenv("HOME", (dir / "elsewhere").c_str(), 1);
  EXPECT_FALSE(Folder::make_unlinked(dir / "home/me/book/sub/out2"));
  if (was == nullptr) ::unsetenv("HOME"); else ::setenv("HOME", kept.c_str(), 1);
  EXPECT_TRUE(tsm_test::list_dir(dir / "outside").empty());
}

// Every way of writing below a folder refuses a folder on the way that is a link, whether the file
// is new or replaces one, and puts nothing where the link points.
TEST(Folder, EveryWriteRefusesALinkedFolderOnTheWay) {
  TempDir dir;
  std::filesystem::create_directories(dir / "outside/deep");
  write_file(dir / "outside/c.md", "theirs");
  write_file(dir / "outside/deep/c.md", "theirs");
  std::filesystem::create_directories(dir / "book");
  write_file(dir / "book/m.md", "mine");
  std::filesystem::create_symlink(dir / "outside", dir / "book/sub");
  auto book = Folder::open(dir / "book");
  ASSERT_TRUE(book);
  using Write = std::function<Status(const std::string& rel)>;
  const std::pair<const char*, Write> writes[] = {
      {"write", [&](const std::string& rel) { return book->write(rel, "new"); }},
      {"create_new", [&](const std::string& rel) { return book->create_new(rel + ".new", "new"); }},
      {"replace_if",
       [&](const std::string& rel) -> Status {
         Result<bool> r = book->replace_if(rel, "new", [](const Folder&, const std::string&) { return true; });
         if (!r) return std::move(r).error();
         return {};
       }},
      {"begin_write",
       [&](const std::string& rel) -> Status {
         Result<AtomicWriter> w = book->begin_write(rel);
         if (!w) return std::move(w).error();
         if (Status st = w->append("new"); !st) return st;
         return w->commit(true);
       }},
      {"move into", [&](const std::string& rel) { return book->move("m.md", *book, rel + ".moved"); }},
  };
  for (const auto& [what, write] : writes) {
    for (const std::string rel : {"sub/c.md", "sub/deep/c.md"}) {
      Status st = write(rel);
      ASSERT_FALSE(st) << what << " " << rel;
      EXPECT_EQ(st.error().kind(), ErrorKind::not_regular) << what << " " << rel << ": " << st.error().to_string();
    }
  }
  EXPECT_EQ(tsm_test::list_dir(dir / "outside"), (std::vector<std::string>{"c.md", "deep"}));
  EXPECT_EQ(tsm_test::list_dir(dir / "outside/deep"), std::vector<std::string>{"c.md"});
  EXPECT_EQ(tsm_test::read_file(dir / "outside/c.md"), "theirs");
  EXPECT_EQ(tsm_test::read_file(dir / "book/m.md"), "mine");
}

// A folder removed with everything in it takes a link inside as the link alone, and one on the
// way refuses the removal: nothing outside goes.
TEST(Folder, RemovingATreeNeverReachesThroughALink) {
  TempDir dir;
  write_file(dir / "outside/keep.md", "theirs");
  write_file(dir / "book/trash/1-卷/a.md", "a");
  write_file(dir / "book/trash/1-卷/深/b.md", "b");
  std::filesystem::create_symlink(dir / "outside", dir / "book/trash/1-卷/外");
  std::filesystem::create_symlink(dir / "outside", dir / "book/linked");
  auto book = Folder::open(dir / "book");
  ASSERT_TRUE(book);
  ASSERT_TRUE(book->remove_all("trash/1-卷"));
  EXPECT_TRUE(tsm_test::list_dir(dir / "book/trash").empty());
  Status through = book->remove_all("linked/keep.md");
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error().kind(), ErrorKind::not_regular);
  EXPECT_EQ(tsm_test::read_file(dir / "outside/keep.md"), "theirs");
}

// Made below, written, read, listed, locked, moved and removed: all in the folders opened.
TEST(Folder, WorksInTheFoldersItOpened) {
  TempDir dir;
  auto root = Folder::make(dir / "relay/room", 0700);
  ASSERT_TRUE(root);
  auto book = root->make_below("book/blobs", 0700);
  ASSERT_TRUE(book) << book.error().to_string();
  struct stat st{};
  ASSERT_EQ(::stat((dir / "relay/room/book").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_TRUE(book->write("a", "text"));
  EXPECT_EQ(tsm_test::read_file(dir / "relay/room/book/blobs/a"), "text");
  auto read = book->read("a", kSmall);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "text");
  EXPECT_TRUE(book->has("a"));
  auto names = book->names();
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, std::vector<std::string>{"a"});
  {
    auto held = root->lock("lock", seconds(0));
    ASSERT_TRUE(held);
    EXPECT_TRUE(root->held_elsewhere("lock"));
    EXPECT_FALSE(root->lock("lock", seconds(0)));
  }
  EXPECT_FALSE(root->held_elsewhere("lock"));
  ASSERT_TRUE(book->move("a", *root, "b"));
  EXPECT_EQ(book->move("b", *root, "b").error().errnum(), ENOENT);
  write_file(dir / "relay/room/book/blobs/c", "c");
  EXPECT_EQ(book->move("c", *root, "b").error().errnum(), EEXIST);
  ASSERT_TRUE(root->remove("b"));
  EXPECT_FALSE(root->has("b"));
  std::string first, second;
  auto fresh = root->make_fresh("new-", first);
  ASSERT_TRUE(fresh) << fresh.error().to_string();
  ASSERT_TRUE(root->make_fresh("new-", second));
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.starts_with("new-"));
  ASSERT_EQ(::stat((dir / "relay/room" / first).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(fresh->write("in-first", "1"));
  ASSERT_TRUE(root->exchange(first, second));
  EXPECT_EQ(tsm_test::read_file(dir / "relay/room" / second / "in-first"), "1");
  EXPECT_TRUE(tsm_test::list_dir(dir / "relay/room" / first).empty());
  EXPECT_EQ(root->exchange(first, "nothing").error().errnum(), ENOENT);
  for (const char* bad : {"", ".", "..", "a/b"}) {
    EXPECT_EQ(root->read(bad, kSmall).error().errnum(), EINVAL) << bad;
    EXPECT_EQ(root->exchange(first, bad).error().errnum(), EINVAL) << bad;
  }
  EXPECT_EQ(root->make_fresh("a/", first).error().errnum(), EINVAL);
}

}  // namespace
