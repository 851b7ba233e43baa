/*
 * Exercises the file layer of the common library against real temporary folders: atomic
 * replacement, creation that refuses to overwrite, renaming, hashing, path comparison and whole
 * reads. The write tests check the names left in the folder as well as the contents, since a stray
 * temporary counts as a failure. System call failures are injected through platform::fs_hooks(), a
 * table shared by the whole process, which HookReset empties at scope exit. Two tests fork a child
 * to get a pid they can build temporary names from, one for a live writer and one for a dead one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "common/fd.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/tests/support.h"
#include "platform/fs.h"

using namespace tessomar_common;
using tsm_test::list_dir;
using tsm_test::read_file;
using tsm_test::TempDir;
using tsm_test::write_file;

namespace {

// Resets every platform hook a test installed.
struct HookReset {
  // Runs on an early return from a failed ASSERT too, so a hook that captures a test's locals by
  // reference does not survive into the next test.
  ~HookReset() { platform::fs_hooks() = {}; }
};

// The folder of a test, as a caller that writes into a shared place holds it.
Folder folder(const fs::path& dir) {
  Result<Folder> opened = Folder::open(dir);
  // ASSERT_TRUE returns without a value and so does not compile in a function that returns one,
  // hence the EXPECT.
  EXPECT_TRUE(opened) << dir;
  return std::move(opened).value();
}

}  // namespace

TEST(AtomicWrite, CreatesFoldersReplacesAndLeavesNoTemporary) {
  TempDir dir;
  fs::path target = dir / "a/b/tree.yaml";
  // Order matters: the plain write finds no a/b and must create it, then the durable one finds
  // "first" in place and must replace it.
  for (bool durable : {false, true}) {
    Status st = durable ? atomic_write_durable(target, "second") : atomic_write(target, "first");
    ASSERT_TRUE(st) << st.error().to_string();
    EXPECT_EQ(read_file(target), durable ? "second" : "first");
    EXPECT_EQ(list_dir(dir / "a/b"), std::vector<std::string>{"tree.yaml"});
  }
}

TEST(AtomicWrite, FailureKeepsOldTargetAndLeavesNoTemporary) {
  TempDir dir;
  // The target is a non-empty folder, so the final rename fails.
  write_file(dir / "card.md/inner", "x");
  Status st = atomic_write(dir / "card.md", "text");
  ASSERT_FALSE(st);
  // Only a nonzero errno is required, because the code for renaming a file over a non-empty folder
  // is not the point here.
  EXPECT_NE(st.error().errnum(), 0);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"card.md"});
  EXPECT_EQ(read_file(dir / "card.md/inner"), "x");
}

TEST(AtomicWriter, TheTargetChangesOnlyAtTheCommitAndADroppedWriterLeavesNothing) {
  TempDir dir;
  const fs::path target = dir / "tree.yaml";
  write_file(target, "old");
  {
    // The Folder is a temporary that is gone after this statement, so the writer has to keep
    // working without it. Leaving the block without commit() must remove what it began.
    Result<AtomicWriter> dropped = folder(dir.path()).begin_write("tree.yaml");
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->append("never"));
  }
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"tree.yaml"});
  Result<AtomicWriter> writer = folder(dir.path()).begin_write("tree.yaml");
  ASSERT_TRUE(writer);
  // An empty block has to be accepted and add nothing: the three pieces join to "new text".
  for (std::string_view block : {"new ", "", "text"}) ASSERT_TRUE(writer->append(block));
  EXPECT_EQ(read_file(target), "old");
  // Until the commit there are two names: the untouched target and the writer's one temporary.
  EXPECT_EQ(list_dir(dir.path()).size(), 2u);
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(read_file(target), "new text");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"tree.yaml"});
  EXPECT_FALSE(writer->append("late"));
}

// Someone who can write into the folder plants links and hard links at the temporary names a
// writer used to take (`<name>.<pid>.<n>.tmp`, counting up from where its process stood): every
// write must still land in the target alone, and the target must stay a plain file.
TEST(AtomicWrite, NamesPlantedBesideTheTargetAreNeverWrittenThrough) {
  TempDir dir;
  const fs::path outside = dir / "outside.txt", linked = dir / "linked.txt";
  write_file(outside, "the author's other file");
  write_file(linked, "another file of the author");
  // The planted names contain the child's pid, known only after the fork, so the child blocks on
  // this pipe until they are all in place.
  std::optional<platform::Pipe> go = platform::make_pipe(O_CLOEXEC);
  ASSERT_TRUE(go);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    if (::read(go->read.get(), &c, 1) != 1) _exit(2);
    // The child goes through three ways of writing the same target in turn, so the final content
    // must be "three".
    bool ok = atomic_write(dir / "card.md", "one") && atomic_write_durable(dir / "card.md", "two");
    Result<AtomicWriter> writer = folder(dir.path()).begin_write("card.md");
    ok = ok && writer && writer->append("three") && writer->commit(true);
    // _exit skips the exit handlers and buffered output the child inherited from the test process.
    _exit(ok ? 0 : 1);
  }
  write_file(dir / "card.md", "zero");
  // Covers counters 0 to 511: even ones are symbolic links to outside.txt, odd ones hard links to
  // linked.txt. Writing through either kind would change a file that is compared below.
  for (int n = 0; n < 512; ++n) {
    const fs::path name = dir / fill("card.md.{}.{}.tmp", child, n);
    if (n % 2 == 0) {
      fs::create_symlink(outside, name);
    } else {
      ASSERT_EQ(::link(linked.c_str(), name.c_str()), 0);
    }
  }
  ASSERT_EQ(::write(go->write.get(), "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit status 1 means one of the writes failed, 2 that the go byte did not arrive.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(outside), "the author's other file");
  EXPECT_EQ(read_file(linked), "another file of the author");
  EXPECT_FALSE(fs::is_symlink(dir / "card.md"));
  EXPECT_EQ(read_file(dir / "card.md"), "three");
}

// A write over a card keeps who may read it: a private card stays private, a read-only one keeps
// its mark, and the owner stays where the process may set it. A new file takes the umask's mode.
TEST(AtomicWrite, TheReplacedFileKeepsItsModeAndOwner) {
  TempDir dir;
  const fs::path card = dir / "card.md";
  using Write = std::function<bool()>;
  const std::pair<const char*, Write> writers[] = {
      {"atomic_write", [&] { return static_cast<bool>(atomic_write(card, "new")); }},
      {"atomic_write_durable", [&] { return static_cast<bool>(atomic_write_durable(card, "new")); }},
      {"replace_if", [&] {
         // The condition accepts whatever is there, so the replacement must happen; both the
         // call's success and the bool it carries are checked.
         Result<bool> r = folder(dir.path()).replace_if("card.md", "new", [](const Folder&, const std::string&) { return true; });
         return r && *r;
       }},
  };
  const bool root = ::geteuid() == 0;
  for (const auto& [name, write] : writers) {
    for (mode_t mode : {0600, 0444, 0640, 0755}) {
      write_file(card, "old");
      ASSERT_EQ(::chmod(card.c_str(), mode), 0);
      // Root may give the file away, and so can check that the owner follows.
      if (root) {
        ASSERT_EQ(::chown(card.c_str(), 4321, 4322), 0);
      }
      ASSERT_TRUE(write()) << name;
      struct stat st{};
      ASSERT_EQ(::lstat(card.c_str(), &st), 0);
      EXPECT_EQ(read_file(card), "new") << name;
      // The mask drops the file type bits and keeps the permissions with setuid, setgid and
      // sticky.
      EXPECT_EQ(st.st_mode & 07777, mode) << name << " " << std::oct << mode;
      if (root) {
        EXPECT_EQ(std::pair(st.st_uid, st.st_gid), std::pair(uid_t{4321}, gid_t{4322})) << name;
      }
      // Each round starts from a new file, so a mode or owner left by the round before cannot pass
      // for one that was kept.
      fs::remove(card);
    }
  }
  for (mode_t mask : {022, 077}) {
    // The umask belongs to the whole process, so it is put back before any assertion can leave the
    // test.
    const mode_t before = ::umask(mask);
    Status written = atomic_write(dir / fill("new{}.md", mask), "x");
    ::umask(before);
    ASSERT_TRUE(written);
    struct stat st{};
    ASSERT_EQ(::lstat((dir / fill("new{}.md", mask)).c_str(), &st), 0);
    // A mask of 022 gives 0644 and 077 gives 0600.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
  }
}

TEST(AtomicWrite, OnlyTemporariesOfDeadWritersAreRemoved) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // The child must be reaped first: as a zombie it would still hold its pid and could look alive.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  // Each name misses the removable pattern in one way: a live pid, pid 0, no counter, a letter
  // before the pid, another target's name, or text after .tmp.
  const std::vector<std::string> kept = {
      "list", "list." + alive + ".3.tmp", "list.0.1.tmp", "list." + dead + ".tmp", "list.x" + dead + ".1.tmp",
      "other." + dead + ".1.tmp", "list." + dead + ".1.tmp.bak"};
  for (const std::string& name : kept) write_file(dir / name, "x");
  // The one name that fits fully, with the right target, a dead pid and a counter; its absence
  // from the final list shows it was removed.
  write_file(dir / ("list." + dead + ".7.tmp"), "half");
  remove_orphaned_temps(dir / "list");
  std::vector<std::string> sorted = kept;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(list_dir(dir.path()), sorted);
}

TEST(CreateNew, NeverOverwritesAndLeavesNoTemporary) {
  TempDir dir;
  const Folder top = folder(dir.path());
  ASSERT_TRUE(top.create_new("new/卡.md", "一"));
  EXPECT_EQ(read_file(dir / "new/卡.md"), "一");
  Status again = top.create_new("new/卡.md", "二");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().errnum(), EEXIST);
  EXPECT_EQ(read_file(dir / "new/卡.md"), "一");
  EXPECT_EQ(list_dir(dir / "new"), std::vector<std::string>{"卡.md"});
}

TEST(CreateNew, FallsBackToHardLinkThenToCopy) {
  HookReset reset;
  TempDir dir;
  const Folder top = folder(dir.path());
  int renames = 0, links = 0;
  platform::fs_hooks().rename_noreplace = [&](const char*, const char*) {
    ++renames;
    // EINVAL is what Linux reports when a filesystem does not support the no-replace flag, so it
    // must lead to the next method and not to an error.
    errno = EINVAL;
    return -1;
  };
  ASSERT_TRUE(top.create_new("linked.md", "via link"));
  EXPECT_EQ(read_file(dir / "linked.md"), "via link");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"linked.md"});

  platform::fs_hooks().hard_link = [&](const char*, const char*) {
    ++links;
    errno = EPERM;
    return -1;
  };
  ASSERT_TRUE(top.create_new("copied.md", "via copy"));
  EXPECT_EQ(read_file(dir / "copied.md"), "via copy");
  // With both hooks failing, the copy route has to detect the existing target by itself.
  Status clash = top.create_new("copied.md", "other");
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().errnum(), EEXIST);
  EXPECT_EQ(read_file(dir / "copied.md"), "via copy");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"copied.md", "linked.md"}));
  // Three create_new calls tried the rename: linked.md, copied.md and the clash. The link hook was
  // installed after the first, so it saw only the last two.
  EXPECT_EQ(renames, 3);
  EXPECT_EQ(links, 2);
}

TEST(CreateNew, OtherRenameErrorsAreReturnedWithoutFallback) {
  HookReset reset;
  TempDir dir;
  platform::fs_hooks().rename_noreplace = [](const char*, const char*) {
    // EACCES is a real refusal, not a missing feature, so trying another method would hide it.
    errno = EACCES;
    return -1;
  };
  bool linked = false;
  platform::fs_hooks().hard_link = [&](const char*, const char*) {
    linked = true;
    return 0;
  };
  Status st = folder(dir.path()).create_new("x.md", "x");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().errnum(), EACCES);
  EXPECT_FALSE(linked);
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST(RenameNoClobber, RefusesExistingTargetAndNulBytes) {
  TempDir dir;
  write_file(dir / "a", "A");
  write_file(dir / "b", "B");
  Status st = rename_no_clobber(dir / "a", dir / "b");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().errnum(), EEXIST);
  EXPECT_EQ(read_file(dir / "a"), "A");
  EXPECT_EQ(read_file(dir / "b"), "B");

  // The explicit length keeps the NUL inside the string; as a C string the path would end at "c",
  // a different file.
  fs::path with_nul = dir.path() / std::string("c\0d", 3);
  Status nul = rename_no_clobber(dir / "a", with_nul);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().to_string(), "路径含 NUL 字节");

  // This also shows that the refused call left nothing at "c", since an existing target would be
  // refused.
  ASSERT_TRUE(rename_no_clobber(dir / "a", dir / "c"));
  EXPECT_EQ(read_file(dir / "c"), "A");
}

TEST(CloudPlaceholder, AskedOnlyOfExistingPathsWithoutFollowingLinks) {
  HookReset reset;
  TempDir dir;
  write_file(dir / "f", "x");
  // The link dangles on purpose: a check that followed it would take it for an absent path.
  fs::create_symlink(dir / "missing-target", dir / "link");
  std::vector<std::string> asked;
  platform::fs_hooks().is_dataless = [&](const char* p) {
    asked.emplace_back(p);
    return true;
  };
  EXPECT_FALSE(is_cloud_placeholder(dir / "absent"));
  EXPECT_TRUE(is_cloud_placeholder(dir / "f"));
  EXPECT_TRUE(is_cloud_placeholder(dir / "link"));
  // The hook answers true to everything, so the false for "absent" came without asking it; only
  // the file and the link were asked about.
  EXPECT_EQ(asked.size(), 2u);
  platform::fs_hooks() = {};
  EXPECT_FALSE(is_cloud_placeholder(dir / "f"));
}

TEST(Sha256File, HashesBytesAndRefusesLinksAndFolders) {
  TempDir dir;
  std::string big(200000, 'x');
  // One odd byte deep inside makes the digest depend on position, which a run of equal bytes would
  // hide if blocks were swapped.
  big[123456] = 'y';
  write_file(dir / "big", big);
  Result<std::string> h = sha256_file(dir / "big");
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(*h, sha256_hex(big));
  fs::create_symlink(dir / "big", dir / "link");
  EXPECT_FALSE(sha256_file(dir / "link").ok());
  EXPECT_FALSE(sha256_file(dir.path()).ok());
  EXPECT_FALSE(sha256_file(dir / "missing").ok());
}

// Workers still hashing while the process exits (a save's fingerprint, a background index) must
// neither crash the exit nor leave it hanging.
TEST(Sha256ExitDeathTest, WorkersHashingWhileTheProcessExitsLetItEndCleanly) {
  // The statement runs in a child process, so std::exit ends that child and not the test program.
  EXPECT_EXIT(
      {
        static std::atomic<int> hashing{0};
        for (int i = 0; i < 4; ++i) {
          std::thread([] {
            // Each worker finishes one hash before it is counted, so the exit begins with all four
            // past their first use and hashing in a loop.
            sha256_hex("card text");
            ++hashing;
            for (;;) sha256_hex("card text");
          }).detach();
        }
        while (hashing < 4) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SameComponents, SeparatorsAndDotPiecesMakeNoDifferenceNamesDo) {
  // The comparison works on the text alone: "." and doubled or trailing slashes vanish, but ".."
  // is not folded, letter case counts, and a relative path differs from an absolute one.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"/h/Desktop", "/h/Desktop", true},  {"/h/Desktop/", "/h/Desktop", true},    {"/h//Desktop", "/h/Desktop", true},
               {"/h/Desktop/.", "/h/Desktop", true}, {"/h/desktop", "/h/Desktop", false},   {"/h/Desktop/x", "/h/Desktop", false},
               {"h/Desktop", "/h/Desktop", false},  {"/h/x/../Desktop", "/h/Desktop", false}};
  for (const auto& c : cases) EXPECT_EQ(same_components(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(ReadWhole, ReadsEverythingOrGivesTheSystemError) {
  TempDir dir;
  std::string big(200000, 'x');
  write_file(dir / "big", big);
  auto got = read_whole(dir / "big");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, big);
  auto missing = read_whole(dir / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().errnum(), ENOENT);
  fs::create_symlink(dir / "big", dir / "link");
  // With O_NOFOLLOW the open fails on a final symbolic link, which the system reports as ELOOP.
  auto through_link = read_whole(dir / "link", O_NOFOLLOW);
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().errnum(), ELOOP);
}

// A file is read into room sized from its metadata (large ones mapped ahead); a stream of unknown
// length grows its room as it comes.
TEST(ReadWhole, ReadsFilesOfEverySizeAndStreams) {
  TempDir dir;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{262145}, std::size_t{3000001}}) {
    std::string text(size, '\0');
    // The pattern repeats every 23 bytes, which divides no power of two, so a block of such a size
    // read into the wrong place would show.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
    write_file(dir / "f", text);
    auto got = read_whole(dir / "f");
    ASSERT_TRUE(got) << size;
    EXPECT_EQ(*got, text) << size;
  }
  std::optional<platform::Pipe> pipe = platform::make_pipe(O_CLOEXEC);
  ASSERT_TRUE(pipe);
  std::string streamed(300000, 's');
  // The text is larger than a pipe's usual capacity, so writing it all before reading would block;
  // a second thread feeds the reader.
  std::thread writer([&] {
    // Moving the write end into the thread closes it when the thread ends, and without that close
    // the reader would not see the end of the stream.
    Fd out = std::move(pipe->write);
    EXPECT_TRUE(write_all(out.get(), streamed));
  });
  auto got = read_fd(pipe->read.get());
  // Joined before the assertion, because returning early with a joinable thread would terminate
  // the program.
  writer.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, streamed);
}
