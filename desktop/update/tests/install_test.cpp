// Installing a build archive over a temporary install root: the exchange and its fallback, the
// archive's unsafe entries, the install lock, and what is left beside the root after each way out.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/update/tests/release_fixture.h"
#include "desktop/update/tests/texts.h"

namespace tsm_update_test {
namespace {

// An installed build "old" at <tmp>/place/tessomar, and a lock file of its own.
struct Installed {
  tsm_test::TempDir tmp;
  fs::path root = tmp / "place" / "tessomar";
  fs::path lock = tmp / "install.lock";
  fs::path archive = tmp / "build.tar.gz";

  Installed() {
    fs::create_directories(root);
    tsm_test::write_file(root / std::string(kInstallMarker), "old");
    tsm_test::write_file(root / std::string(kProgramName), "program old");
    tsm_test::write_file(root / std::string(kCompanionName), "companion old");
  }
  void pack(const std::vector<Entry>& entries) const { tsm_test::write_file(archive, make_archive(entries)); }
  Fallible<fs::path> run(const InstallHooks& hooks = {}) const { return install(archive, root, lock, hooks); }
  std::string build_at(const fs::path& folder) const {
    return tsm_test::read_file(folder / std::string(kProgramName));
  }
  // What stands beside the root.
  std::vector<std::string> beside() const { return tsm_test::list_dir(root.parent_path()); }
};

std::string failure_of(const Fallible<fs::path>& got) {
  return got ? "(installed)" : got.error().message;
}

TEST(UpdateInstall, ExchangesTheBuildAndKeepsTheOldBesideUntilTheNextStart) {
  Installed in;
  std::vector<Entry> entries = build_entries("tessomar-1.2.0", "new");
  entries.push_back(file("tessomar-1.2.0/lib/data.txt", "data"));
  entries.push_back(symlink("tessomar-1.2.0/bin-link", "lib/data.txt"));
  entries.push_back(symlink("tessomar-1.2.0/lib/up", "../lib/data.txt"));
  in.pack(entries);
  Fallible<fs::path> got = in.run();
  ASSERT_TRUE(got.ok()) << failure_of(got);
  EXPECT_EQ(got.value(), in.root);
  EXPECT_EQ(in.build_at(in.root), "program new");
  EXPECT_EQ(tsm_test::read_file(in.root / "bin-link"), "data");
  for (std::string_view program : {kProgramName, kCompanionName}) {
    struct stat st {};
    ASSERT_EQ(::stat((in.root / program).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << program;
  }
  // The running process keeps its own program and companion where the exchange put them.
  EXPECT_EQ(in.build_at(sibling_with_suffix(in.root, ".new")), "program old");
  EXPECT_EQ(in.beside(), (std::vector<std::string>{"tessomar", "tessomar.new"}));
  remove_previous_build(in.root);
  EXPECT_EQ(in.beside(), std::vector<std::string>{"tessomar"});
}

TEST(UpdateInstall, UnsafeArchivesAreRefusedAndLeaveNothing) {
  struct Case {
    std::string what;
    std::vector<Entry> extra;
    std::string want_prefix;
  };
  const std::string unsafe = i18n::trf("update.err_unsafe_entry", {{"e", ""}});
  const Case cases[] = {
      {"absolute path", {file("/tmp/tsm-update-escape", "x")}, unsafe},
      {"parent step", {file("../escape", "x")}, unsafe},
      {"parent step inside", {file("tessomar-1.2.0/../../escape", "x")}, unsafe},
      {"absolute link", {symlink("tessomar-1.2.0/etc", "/etc")}, unsafe},
      {"link out by steps", {symlink("tessomar-1.2.0/out", "../../outside")}, unsafe},
      // Each link stays inside when read alone; through one another they lead out.
      {"links leading out together",
       {symlink("tessomar-1.2.0/b", ".."), symlink("tessomar-1.2.0/c", "b/..")}, unsafe},
      {"write through a link", {symlink("tessomar-1.2.0/d", ".."), file("tessomar-1.2.0/d/x", "x")}, i18n::trf("update.err_mount", {{"e", ""}})},
      {"hard link out", {{Entry::Kind::hardlink, "tessomar-1.2.0/h", "../outside", 0644}}, unsafe},
      {"hard link absolute", {{Entry::Kind::hardlink, "tessomar-1.2.0/h", "/etc/hostname", 0644}}, unsafe},
      {"fifo", {{Entry::Kind::fifo, "tessomar-1.2.0/pipe", "", 0644}}, unsafe},
  };
  for (const Case& c : cases) {
    Installed in;
    tsm_test::write_file(in.tmp / "outside", "mine");
    std::vector<Entry> entries = build_entries("tessomar-1.2.0", "new");
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    in.pack(entries);
    const std::string got = failure_of(in.run());
    EXPECT_TRUE(got.starts_with(c.want_prefix)) << c.what << ": " << got;
    EXPECT_EQ(in.build_at(in.root), "program old") << c.what;
    EXPECT_EQ(in.beside(), std::vector<std::string>{"tessomar"}) << c.what;
    EXPECT_EQ(tsm_test::read_file(in.tmp / "outside"), "mine") << c.what;
    EXPECT_FALSE(fs::exists(in.tmp / "escape")) << c.what;
  }
  EXPECT_FALSE(fs::exists("/tmp/tsm-update-escape"));
}

TEST(UpdateInstall, FindsTheRealBuildFolder) {
  // A link named like a build and an incomplete folder come first; the real folder is taken.
  Installed in;
  std::vector<Entry> entries = {{Entry::Kind::dir, "a-incomplete", "", 0755}, file("a-incomplete/tessomar-desktop", "x"),
                                symlink("b-link", "z-real")};
  for (Entry& e : build_entries("z-real", "new")) entries.push_back(e);
  in.pack(entries);
  ASSERT_TRUE((in.run()).ok());
  EXPECT_EQ(in.build_at(in.root), "program new");

  Installed none;
  none.pack({{Entry::Kind::dir, "x", "", 0755}, file("x/readme", "no build here"), symlink("y", "x")});
  EXPECT_EQ(failure_of(none.run()), tr("update.err_no_app_in_dmg"));
  EXPECT_EQ(none.beside(), std::vector<std::string>{"tessomar"});

  Installed garbage;
  tsm_test::write_file(garbage.archive, "not an archive at all");
  EXPECT_TRUE(failure_of(garbage.run()).starts_with(i18n::trf("update.err_mount", {{"e", ""}})));
  EXPECT_EQ(garbage.beside(), std::vector<std::string>{"tessomar"});
}

TEST(UpdateInstall, RefusalsBeforeTheLock) {
  Installed in;
  in.pack(build_entries("t", "new"));
  EXPECT_EQ(failure_of(install(in.archive, std::nullopt, in.lock)), tr("update.err_not_in_app"));
  InstallHooks read_only;
  read_only.read_only = [](const fs::path&) { return true; };
  EXPECT_EQ(failure_of(in.run(read_only)), tr("update.err_on_dmg"));
  EXPECT_FALSE(fs::exists(in.lock));
}

TEST(UpdateInstall, SecondInstallationIsRefusedWhileTheLockIsHeld) {
  Installed in;
  in.pack(build_entries("t", "new"));
  const int held = ::open(in.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(failure_of(in.run()), tr("update.err_install_busy"));
  EXPECT_EQ(in.beside(), std::vector<std::string>{"tessomar"});
  ::close(held);
  // The lock file stays and is taken again.
  EXPECT_TRUE((in.run()).ok());
  EXPECT_TRUE(fs::exists(in.lock));
}

TEST(UpdateInstall, FallbackRenamesAndLeftovers) {
  InstallHooks no_exchange;
  no_exchange.exchange = [](const char*, const char*) {
    errno = EINVAL;
    return -1;
  };
  {
    // A leftover staged copy from an earlier failure is cleared first; without the exchange the
    // three renames end where the exchange would.
    Installed in;
    fs::create_directories(sibling_with_suffix(in.root, ".new") / "stale");
    in.pack(build_entries("t", "new"));
    ASSERT_TRUE((in.run(no_exchange)).ok());
    EXPECT_EQ(in.build_at(in.root), "program new");
    EXPECT_EQ(in.build_at(sibling_with_suffix(in.root, ".new")), "program old");
    EXPECT_EQ(in.beside(), (std::vector<std::string>{"tessomar", "tessomar.new"}));
  }
  {
    // The move into place fails: the old build is put back and the staged copy waits for the next
    // installation.
    Installed in;
    in.pack(build_entries("t", "new"));
    const fs::path staged = sibling_with_suffix(in.root, ".new");
    InstallHooks hooks = no_exchange;
    hooks.rename = [staged](const char* from, const char* to) {
      if (staged == from) {
        errno = EXDEV;
        return -1;
      }
      return ::rename(from, to);
    };
    const std::string got = failure_of(in.run(hooks));
    EXPECT_EQ(got, i18n::trf("update.err_swap", {{"e", i18n::system_reason(EXDEV)}}));
    EXPECT_EQ(in.build_at(in.root), "program old");
    EXPECT_EQ(in.build_at(staged), "program new");
    EXPECT_EQ(in.beside(), (std::vector<std::string>{"tessomar", "tessomar.new"}));
  }
}

TEST(UpdateInstall, InstallRootIsTheProgramsFolderWithTheMarker) {
  tsm_test::TempDir tmp;
  fs::create_directories(tmp / "app" / "bin");
  EXPECT_EQ(install_root_of(tmp / "app" / "tessomar-desktop"), std::nullopt);
  tsm_test::write_file(tmp / "app" / std::string(kInstallMarker), "");
  EXPECT_EQ(install_root_of(tmp / "app" / "tessomar-desktop"), tmp / "app");
  // A build tree or a prefix such as /usr/local is never taken for an install by a marker above it.
  EXPECT_EQ(install_root_of(tmp / "app" / "bin" / "tessomar-desktop"), std::nullopt);
  EXPECT_EQ(sibling_with_suffix("/a/b/", ".new"), fs::path("/a/b.new"));
  EXPECT_EQ(sibling_with_suffix("/a/b", ".bak"), fs::path("/a/b.bak"));
}

}  // namespace
}  // namespace tsm_update_test
