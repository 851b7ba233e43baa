#pragma once
// Helpers shared by the tests of every library: private temporary folders, environment changes
// undone at the end of a test, and whole-file reads and writes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/notice.h"
#include "common/strict_json.h"
#include "platform/fs.h"

namespace tsm_test {

namespace fs = std::filesystem;

// The processor time the calling thread has used so far. Time bounds of tests measure this rather
// than the wall clock, which other work on a shared machine stretches.
std::chrono::nanoseconds thread_cpu_time();

// A fresh private folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// Sets (or, with nullopt, unsets) environment variables and restores them when it goes.
class EnvScope {
 public:
  EnvScope() = default;
  EnvScope(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars);
  ~EnvScope();
  void set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Collects the notes the libraries post (common/notice.h) while it lives, each line followed by a
// line feed, and puts the receiver it replaced back when it goes.
class NoticeCapture {
 public:
  NoticeCapture();
  ~NoticeCapture();
  NoticeCapture(const NoticeCapture&) = delete;
  NoticeCapture& operator=(const NoticeCapture&) = delete;
  // What was posted since the capture began or the last take, which empties it.
  std::string take();

 private:
  struct Lines {
    std::mutex mutex;
    std::string text;
  };
  std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
  tessomar_common::notice::Receiver saved_;
};

// While it lives, card reads and the permission check of a walk go as for each file's owner
// (platform::read_as_owner): the tests run as the superuser, whom a chmod 000 never stops.
struct OwnerReads {
  OwnerReads() { platform::read_as_owner(); }
  ~OwnerReads() { platform::fs_hooks() = {}; }
  OwnerReads(const OwnerReads&) = delete;
  OwnerReads& operator=(const OwnerReads&) = delete;
};

// Runs `work` on a thread of its own and answers whether it ended within `limit`: a bound for a call
// that must not hang (on a pipe, say), not a measure of speed. A call that did not end is left to
// the end of the process.
bool ends_within(std::function<void()> work, std::chrono::milliseconds limit = std::chrono::seconds(60));

// What a test plants where a file of a folder others write belongs: a sparse file that claims 100
// GB, a named pipe nobody writes, or a symbolic link to `outside`.
enum class Planted { sparse_giant, fifo, link };
void plant(const fs::path& at, Planted what, const fs::path& outside = {});
// The name of a planted thing, for the messages of a table of cases.
const char* planted_name(Planted what);

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view bytes);
// `piece` written `n` times.
std::string repeat(std::string_view piece, int n);
// The strict reader's value of `text`; the test fails when `text` does not parse.
tessomar_common::strict_json::Value parse_json(std::string_view text);
// Names in the folder, sorted.
std::vector<std::string> list_dir(const fs::path& dir);

}  // namespace tsm_test
