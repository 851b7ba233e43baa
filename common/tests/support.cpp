#include "common/tests/support.h"

#include "common/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <thread>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace tsm_test {

bool ends_within(std::function<void()> work, std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([work = std::move(work), done] {
    work();
    done->set_value();
  }).detach();
  return ended.wait_for(limit) == std::future_status::ready;
}

void plant(const fs::path& at, Planted what, const fs::path& outside) {
  fs::create_directories(at.parent_path());
  std::error_code ec;
  fs::remove(at, ec);
  switch (what) {
    case Planted::sparse_giant:
      write_file(at, "");
      fs::resize_file(at, std::uintmax_t{100} << 30);
      break;
    case Planted::fifo:
      if (::mkfifo(at.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
      break;
    case Planted::link:
      fs::create_symlink(outside, at);
      break;
  }
}

const char* planted_name(Planted what) {
  switch (what) {
    case Planted::sparse_giant:
      return "a sparse 100 GB file";
    case Planted::fifo:
      return "a named pipe";
    case Planted::link:
      return "a link";
  }
  return "?";
}

std::chrono::nanoseconds thread_cpu_time() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tsm-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

NoticeCapture::NoticeCapture()
    : saved_(tessomar_common::notice::set_receiver([lines = lines_](std::string_view line) {
        std::lock_guard lock(lines->mutex);
        lines->text.append(line);
        lines->text.push_back('\n');
      })) {}

NoticeCapture::~NoticeCapture() { tessomar_common::notice::set_receiver(std::move(saved_)); }

std::string NoticeCapture::take() {
  std::lock_guard lock(lines_->mutex);
  return std::exchange(lines_->text, std::string());
}

EnvScope::EnvScope(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
  for (const auto& [name, value] : vars) set(name, value);
}

void EnvScope::set(const std::string& name, const std::optional<std::string>& value) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  std::unique_lock<std::shared_mutex> changing(tessomar_common::process::environment_lock());
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
}

EnvScope::~EnvScope() {
  std::unique_lock<std::shared_mutex> changing(tessomar_common::process::environment_lock());
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
    else unsetenv(it->first.c_str());
  }
}

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

tessomar_common::strict_json::Value parse_json(std::string_view text) {
  auto parsed = tessomar_common::strict_json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(*parsed) : tessomar_common::strict_json::Value{};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> list_dir(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tsm_test
