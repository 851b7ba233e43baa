// A mapped file must give the file's bytes, hold off writers only while it is mapped, and decline
// (so that the caller reads the usual way) whatever it cannot hold against truncation.

#include "common/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common/fd.h"
#include "common/tests/support.h"

namespace {

using tessomar_common::Fd;
using tessomar_common::MappedFile;

// Whether a program could open the file to write now: a lease turns away an open that would
// otherwise wait for it.
bool writer_may_open(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.valid()) return true;
  EXPECT_EQ(errno, EWOULDBLOCK);
  return false;
}

TEST(MappedFile, GivesTheBytesAndHoldsWritersOffUntilDropped) {
  tsm_test::TempDir dir;
  const std::string text = std::string(3 * 4096 + 17, 'a') + "字\n";
  tsm_test::write_file(dir / "tree.yaml", text);
  {
    std::optional<MappedFile> mapped = MappedFile::open(dir / "tree.yaml", tessomar_common::file_bound::kTree);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->bytes(), text);
    EXPECT_FALSE(writer_may_open(dir / "tree.yaml"));
    // Moved, the map and the lease go with it.
    MappedFile moved = std::move(*mapped);
    mapped.reset();
    EXPECT_EQ(moved.bytes(), text);
    EXPECT_FALSE(writer_may_open(dir / "tree.yaml"));
  }
  EXPECT_TRUE(writer_may_open(dir / "tree.yaml"));
}

// A pipe is declined without waiting for a writer, a link without being followed, and a file over
// the bound without being mapped.
TEST(MappedFile, DeclinesWhatItCannotHold) {
  tsm_test::TempDir dir;
  tsm_test::write_file(dir / "empty", "");
  tsm_test::write_file(dir / "written", "text");
  tsm_test::write_file(dir / "plain", "text");
  tsm_test::write_file(dir / "large", "texts");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "plain", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  Fd writer(::open((dir / "written").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(writer.valid());
  const tessomar_common::FileBound four{4, "测试文件"};
  ASSERT_TRUE(MappedFile::open(dir / "plain", four));
  for (const char* name : {"missing", "empty", "folder", "written", "large", "link", "pipe"})
    EXPECT_FALSE(MappedFile::open(dir / name, four)) << name;
}

}  // namespace
