// Private working folders and the removal of those their process left behind.

#include "common/run_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/tests/support.h"

namespace {

namespace fs = std::filesystem;
namespace run_folders = tessomar_common::run_folders;

TEST(RunFolders, MadeForThisUserUnderTheRuntimeFolder) {
  tsm_test::TempDir dir;
  tsm_test::EnvScope env{{"XDG_RUNTIME_DIR", dir.path().string()}};
  auto made = run_folders::make("tsm-test");
  ASSERT_TRUE(made) << made.error().to_string();
  EXPECT_EQ(made->parent_path(), dir.path());
  EXPECT_TRUE(made->filename().string().starts_with("tsm-test-" + std::to_string(::getpid()) + "-"));
  struct stat st{};
  ASSERT_EQ(::stat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RunFolders, SweepRemovesOnlyFoldersOfEndedProcesses) {
  tsm_test::TempDir dir;
  // Above the largest process id Linux hands out, so never running.
  const std::string ended = "tsm-test-4194305-abc";
  const std::string mine = "tsm-test-" + std::to_string(::getpid()) + "-abc";
  for (const std::string& name : {ended, mine, std::string("tsm-test-x-abc"), std::string("other-4194305-abc")}) {
    fs::create_directories(dir / name / "inner");
  }
  tsm_test::write_file(dir / "kept.txt", "x");
  fs::create_symlink(dir / "kept.txt", dir / ended / "inner" / "link");
  run_folders::sweep_dead(dir.path(), "tsm-test");
  EXPECT_EQ(tsm_test::list_dir(dir.path()),
            (std::vector<std::string>{"kept.txt", "other-4194305-abc", mine, "tsm-test-x-abc"}));
  EXPECT_EQ(tsm_test::read_file(dir / "kept.txt"), "x");
}

}  // namespace
