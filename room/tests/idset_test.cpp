/*
 * Tests how an identity set is found, built and published under a root folder. A published set is
 * a pointer file `identity-current` holding an id and a folder `identity-sets/<id>` whose `ready`
 * file repeats it; `identity-migrating` marks a build in progress. idset::active is driven through
 * fresh roots, old layouts, cut-off builds, broken roots and races, and the files left on disk are
 * checked along with the result. The hook is shared by the whole process and active remembers its
 * answer for a root, so builds that are cut off or race run in forked children.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "common/fs.h"
#include "common/ident.h"
#include "common/tests/support.h"
#include "platform/fd.h"
#include "room/idset.h"
#include "room/idset_steps.h"

using namespace tessomar_room;
using tsm_test::list_dir;
using tsm_test::read_file;
using tsm_test::TempDir;
using tsm_test::write_file;
namespace fs = std::filesystem;

namespace {

// lstat looks at the entry itself, so a link in place of a file would not pass with its target's
// mode.
mode_t mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// An old layout with every kind of part and loose modes.
void plant_old_layout(const fs::path& root) {
  write_file(root / "identity/x25519", "x25519 secret");
  write_file(root / "keys/ed25519", "ed25519 secret");
  write_file(root / "rooms/a.json", "{\"a\":1}");
  write_file(root / "rooms/b.json", "{\"b\":2}");
  write_file(root / "identity/used", "used");
  // Wider than 0700 and 0600, so a copy that kept the source's modes would be caught.
  fs::permissions(root / "rooms", fs::perms::all);
  fs::permissions(root / "identity/x25519", fs::perms::all);
}

std::string set_id_of(const fs::path& set) { return set.filename().string(); }

struct Fixture : ::testing::Test {
  TempDir dir;
  fs::path root = dir / "root";
  // The hook outlives the test that sets it, and its lambda may refer to that test's locals, so it
  // is cleared even after a failed assertion.
  void TearDown() override { idset::hooks() = {}; }
};

// Runs `active` in a child process, which ends itself at `stop` (a build stage) or after the call;
// the parent gets the child's exit status.
int run_child(const fs::path& root, const std::string& stop) {
  // The child works on its own copy of the process state, so neither the hook nor the answer
  // remembered by `active` reaches the parent.
  pid_t pid = fork();
  if (pid == 0) {
    idset::hooks().at_stage = [stop](std::string_view stage) {
      // _exit stops at once, with no destructors or exit handlers, much like a process killed in
      // the middle of a build. 7 cannot be confused with the 0 or 1 used after the call.
      if (stage == stop) _exit(7);
    };
    auto r = idset::active(root);
    _exit(r ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

using IdentitySet = Fixture;

// Each part's digest frames what it found (its name, its kind, then every name and file with its
// length as eight little-endian bytes), so no two trees can give the same digests.
TEST_F(IdentitySet, PartsAreFingerprintedByNameKindAndSizedContents) {
  write_file(root / "identity/x25519", "k");
  write_file(root / "rooms/a", "1");
  write_file(root / "rooms/b", "");
  auto got = idset::steps::fingerprint_parts(root);
  ASSERT_TRUE(got) << got.error().to_string();
  const char* want[] = {"5770333986a13668d12bbce3529f496d8802084b0e2ddb72bcbeda19ade2ac04",
                        "ee8f46c3bcb2bddac26310624028454902022ecaa6a566819f4b6a528c2ed7c1",
                        "33bcc95c6762ecbc51b752f49257e304591da4287d6c30f8b355b3c247c49378",
                        "7e6083f574af9c0b896945a221d7c41afc0f892ab2e37f816e5e4fdd643350a2"};
  // The expected digests follow the order of idset::steps::kParts, so a new or moved part needs
  // this list changed with it.
  for (std::size_t i = 0; i < got->size(); ++i)
    EXPECT_EQ(tessomar_common::hex_of((*got)[i].data(), (*got)[i].size()), want[i]) << idset::steps::kParts[i];
}

TEST_F(IdentitySet, FreshRootGetsAnEmptyPublishedSetAndTheSecondCallWritesNothing) {
  auto first = idset::active(root);
  ASSERT_TRUE(first) << first.error().to_string();
  std::string id = set_id_of(*first);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(*first, tessomar_common::canon_path(root / "identity-sets" / id));
  EXPECT_EQ(list_dir(root), (std::vector<std::string>{"identity-current", "identity-sets", "identity.lock"}));
  EXPECT_EQ(list_dir(*first), std::vector<std::string>{"ready"});
  EXPECT_EQ(read_file(root / "identity-current"), id + "\n");
  EXPECT_EQ(read_file(*first / "ready"), id + "\n");
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(*first), 0700u);

  struct stat before{};
  ::stat((root / "identity-current").c_str(), &before);
  // Removed so that its return would show that the second call took the lock.
  fs::remove(root / "identity.lock");
  auto second = idset::active(root);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  struct stat after{};
  ::stat((root / "identity-current").c_str(), &after);
  // An equal inode shows that the pointer was not replaced by a new file.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_FALSE(fs::exists(root / "identity.lock")) << "a ready set is used without taking the lock";
}

TEST_F(IdentitySet, OldLayoutIsCopiedPrivatelyAndLeftAsItWas) {
  plant_old_layout(root);
  auto set = idset::active(root);
  ASSERT_TRUE(set) << set.error().to_string();
  for (const char* f : {"identity/x25519", "keys/ed25519", "rooms/a.json", "rooms/b.json", "identity/used"}) {
    EXPECT_EQ(read_file(*set / f), read_file(root / f)) << f;
    EXPECT_EQ(mode_of(*set / f), 0600u) << f;
  }
  for (const char* d : {"identity", "keys", "rooms"}) EXPECT_EQ(mode_of(*set / d), 0700u) << d;
  // The source keeps its loose mode: hardening applies to the copy.
  EXPECT_EQ(mode_of(root / "rooms"), 0777u);
  EXPECT_EQ(read_file(root / "identity/x25519"), "x25519 secret");
  EXPECT_FALSE(fs::exists(root / "identity-migrating"));
}

TEST_F(IdentitySet, ResolveTable) {
  struct Case {
    const char* name;
    std::string pointer;
    std::string ready;    // "" for an empty set folder, "-" for no set folder
    std::string error;    // prefix of the message; empty: ready
  };
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::string up = "0123456789ABCDEF0123456789ABCDEF";
  // The marker must equal the pointer apart from trailing white space, and letter case counts:
  // upper case in both is ready, upper against lower is not. The content check does not ask for 32
  // digits: `abcdef` gets past it and fails only on the missing folder.
  const Case cases[] = {
      {"lower case", id + "\n", id + "\n", ""},
      {"upper case in both", up + "\n", up + "\n", ""},
      {"trailing line break and spaces", id + "\n   ", id, ""},
      {"ready in another case", up + "\n", id + "\n", "身份集没写完、或它的完成标记对不上"},
      {"ready missing", id, "", "身份集没写完、或它的完成标记对不上"},
      {"empty pointer", "", id, "身份指针内容不像一个集合 id"},
      {"letter beyond f", "0123g", id, "身份指针内容不像一个集合 id"},
      {"a path in the pointer", "../x", id, "身份指针内容不像一个集合 id"},
      {"set folder missing", "abcdef", "-", "身份指针指向的集合读不出来：" },
  };
  for (const auto& c : cases) {
    TempDir d;
    fs::path r = d / "root";
    // Where the set would be if the pointer were followed. For `../x` that is a real folder
    // outside identity-sets/ with a ready file in it, so the row shows that the text is refused
    // before the path is tried.
    std::string stripped = c.pointer.substr(0, c.pointer.find_first_of("\n "));
    fs::path set = r / "identity-sets" / stripped;
    if (c.ready == "") fs::create_directories(set);
    else if (c.ready != "-") write_file(set / "ready", c.ready);
    write_file(r / "identity-current", c.pointer);
    auto got = idset::resolve(r);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().to_string();
      EXPECT_TRUE(got->ready) << c.name;
      EXPECT_EQ(got->folder, set) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message().substr(0, c.error.size()), c.error) << c.name << ": " << got.error().to_string();
    }
  }
}

TEST_F(IdentitySet, BrokenRootsFailWithoutBuilding) {
  // A stray file in identity-sets/ with no pointer and no marker.
  write_file(root / "identity-sets/.DS_Store", "");
  // Sets without a pointer and without a marker mean a lost pointer, not a first start; building
  // here would replace the user's identity with a new one.
  auto stray = idset::active(root);
  ASSERT_FALSE(stray);
  EXPECT_EQ(stray.error().message(),
            "有身份集却读不到指针（" + (root / "identity-current").string() +
                "）——**绝不**当成首次启动去新生成一把身份。\n"
                "请先确认这个文件是不是被误删了；`identity-sets/` 里那几套还在。");
  EXPECT_EQ(list_dir(root), std::vector<std::string>{"identity-sets"});

  // A pointer naming a file.
  write_file(root / "identity-sets/abc", "not a folder");
  write_file(root / "identity-current", "abc\n");
  auto file = idset::active(root);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "身份指针指向的不是一个目录：" + (root / "identity-sets/abc").string());
}

TEST_F(IdentitySet, LeftoverMarkerMeansTheNextCallBuildsAnewUnderANewId) {
  plant_old_layout(root);
  // The marker is what tells a cut-off build from a lost pointer, so the same missing pointer
  // leads to a new build here.
  write_file(root / "identity-migrating", "00000000000000000000000000000000\n");
  write_file(root / "identity-sets/00000000000000000000000000000000/rooms/a.json", "half");
  auto set = idset::active(root);
  ASSERT_TRUE(set) << set.error().to_string();
  // The half-copied set is not finished or reused; the copy starts over from the old layout under
  // a new id.
  EXPECT_NE(set_id_of(*set), "00000000000000000000000000000000");
  EXPECT_EQ(read_file(*set / "rooms/a.json"), "{\"a\":1}");
  EXPECT_FALSE(fs::exists(root / "identity-migrating"));
  EXPECT_EQ(list_dir(root / "identity-sets").size(), 2u) << "the cut-off set stays";
}

TEST_F(IdentitySet, BuildsCutOffAtAnyStageAreResumed) {
  for (const std::string stop : {"marked", "copied", "ready"}) {
    TempDir d;
    fs::path r = d / "root";
    plant_old_layout(r);
    ASSERT_EQ(run_child(r, stop), 7) << stop;
    EXPECT_FALSE(fs::exists(r / "identity-current")) << stop;
    EXPECT_TRUE(fs::exists(r / "identity-migrating")) << stop;
    auto cut = idset::resolve(r);
    // A cut-off build is not an error for resolve, only a root without a ready set.
    ASSERT_TRUE(cut) << stop << ": " << cut.error().to_string();
    EXPECT_FALSE(cut->ready) << stop;

    auto set = idset::active(r);
    ASSERT_TRUE(set) << stop << ": " << set.error().to_string();
    EXPECT_EQ(read_file(*set / "keys/ed25519"), "ed25519 secret") << stop;
    EXPECT_EQ(read_file(r / "identity-current"), set_id_of(*set) + "\n") << stop;
    EXPECT_FALSE(fs::exists(r / "identity-migrating")) << stop;
  }

  // Cut off after the pointer was published: the set counts; the stale marker does no harm.
  plant_old_layout(root);
  // Past this stage the pointer decides, so the next call must return the published set rather
  // than build another.
  ASSERT_EQ(run_child(root, "published"), 7);
  std::string published = read_file(root / "identity-current");
  auto set = idset::active(root);
  ASSERT_TRUE(set) << set.error().to_string();
  EXPECT_EQ(set_id_of(*set) + "\n", published);
}

TEST_F(IdentitySet, TwoProcessesRacingEndWithOneSet) {
  for (int round = 0; round < 3; ++round) {
    TempDir d;
    fs::path r = d / "root";
    plant_old_layout(r);
    std::optional<platform::Pipe> go = platform::make_pipe(O_CLOEXEC);
    ASSERT_TRUE(go);
    pid_t kids[2];
    for (pid_t& kid : kids) {
      kid = fork();
      if (kid == 0) {
        // Each child drops its own copy of the write end; while one stays open, read would not see
        // the end of the pipe.
        go->write.reset();
        char c;
        // No byte is ever written: read returns 0 once the parent closes its end, and that is the
        // start signal.
        if (read(go->read.get(), &c, 1) != 0) _exit(3);
        auto set = idset::active(r);
        _exit(set ? 0 : 1);
      }
    }
    go.reset();  // both children start at once
    for (pid_t kid : kids) {
      int status = 0;
      waitpid(kid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
    }
    auto sets = list_dir(r / "identity-sets");
    // The process that comes second must take the winner's set; a second folder here would mean
    // both had built.
    ASSERT_EQ(sets.size(), 1u) << round;
    EXPECT_EQ(read_file(r / "identity-current"), sets[0] + "\n");
    EXPECT_FALSE(fs::exists(r / "identity-migrating"));
  }
}

TEST_F(IdentitySet, OldLayoutThatIsNotFilesAndFlatFoldersIsNotMigrated) {
  // rooms/ may hold plain files but no subfolder; the whole migration is refused rather than the
  // folder being skipped.
  write_file(root / "rooms/sub/x.json", "{}");
  auto sub = idset::active(root);
  ASSERT_FALSE(sub);
  EXPECT_NE(sub.error().message().find("不是普通文件的东西"), std::string::npos) << sub.error().to_string();
  EXPECT_FALSE(fs::exists(root / "identity-migrating"));
  EXPECT_TRUE(list_dir(root / "identity-sets").empty()) << "the half-built set is removed";

  TempDir d;
  fs::path r = d / "root";
  write_file(d / "elsewhere", "k");
  fs::create_directories(r / "keys");
  // The target is a regular file, so a check that followed links would let this one through.
  fs::create_symlink(d / "elsewhere", r / "keys/ed25519");
  auto link = idset::active(r);
  ASSERT_FALSE(link);
  // The fingerprint taken before the copy is the first to meet the link.
  EXPECT_EQ(link.error().message(),
            (r / "keys/ed25519").string() + " 不是普通文件也不是目录——身份目录里不该有这种东西，不猜");
  EXPECT_FALSE(fs::exists(r / "identity-migrating"));
}

TEST_F(IdentitySet, ASourceThatKeepsChangingIsNotPublished) {
  plant_old_layout(root);
  int n = 0;
  idset::hooks().at_stage = [&](std::string_view stage) {
    // Fires after each copy and writes a new number, so the source differs from what was just
    // copied every time. Three rounds write `used 1` to `used 3`, then active gives up.
    if (stage == "copied") write_file(root / "identity/used", "used " + std::to_string(++n));
  };
  auto set = idset::active(root);
  ASSERT_FALSE(set);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(set.error().message(),
            "身份迁移期间老布局一直在变——这一轮不发布，下次再来。\n"
            "（老布局原样留着，什么都没丢。）\n"
            "   · **老布局这几处在变**：identity/used\n" +
                std::string(34, ' ') + "多半是**另一个进程正在写同一个身份目录**（并发，不是 bug）。\n"
                "身份目录：" + root.string());
  EXPECT_FALSE(fs::exists(root / "identity-current"));
  EXPECT_FALSE(fs::exists(root / "identity-migrating"));
  EXPECT_TRUE(list_dir(root / "identity-sets").empty());
}

TEST_F(IdentitySet, AFailedBuildRemovesItsMarker) {
  // A marker from a cut-off build, and identity-sets/ blocked by a file.
  write_file(root / "identity-migrating", "ab\n");
  write_file(root / "identity-sets", "");
  auto set = idset::active(root);
  ASSERT_FALSE(set);
  // The new set's id cannot be known in advance, so the message is compared only up to the slash
  // before it.
  std::string want = "建目录失败：" + (root / "identity-sets").string() + "/";
  EXPECT_EQ(set.error().message().substr(0, want.size()), want);
  EXPECT_EQ(set.error().errnum(), ENOTDIR);
  EXPECT_FALSE(fs::exists(root / "identity-migrating"));
}

TEST_F(IdentitySet, APinnedAnswerNeverSwitches) {
  auto first = idset::active(root);
  ASSERT_TRUE(first);
  const std::string other = "ffffffffffffffffffffffffffffffff";
  // The other set is complete and the pointer valid, so the only thing wrong is that the answer
  // changed within one process.
  write_file(root / "identity-sets" / other / "ready", other + "\n");
  write_file(root / "identity-current", other + "\n");
  auto second = idset::active(root);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(),
            "这次运行一直用的是 " + first->string() + "，而 " + tessomar_common::canon_path(root).string() +
                " 的活动身份已经换成 " + tessomar_common::canon_path(root / "identity-sets" / other).string() +
                "——\n**绝不**在一次操作里混用两套身份。请重开砚舟再试。");
}
