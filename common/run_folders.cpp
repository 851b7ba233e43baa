/*
 * Makes private working folders for one process and removes those whose process has ended. The
 * process id that make writes into the name is what sweep_dead reads back and tests with
 * process_running, so both must keep the same name shape.
 */
#include "common/run_folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

#include "common/fs.h"

namespace tessomar_common::run_folders {

namespace fs = std::filesystem;

fs::path base() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::error_code ec;
    if (fs::is_directory(runtime, ec)) return runtime;
  }
  return tessomar_common::root();
}

Result<fs::path> make(std::string_view prefix) {
  const fs::path parent = base();
  if (Status made = make_private_dirs(parent); !made) return made.error();
  std::string pattern = (parent / prefix).string() + "-" + std::to_string(::getpid()) + "-XXXXXX";
  // mkdtemp writes the chosen name over the Xs in pattern, so pattern holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return Error::sys(errno).wrap("无法建立私有工作文件夹：" + pattern);
  return fs::path(pattern);
}

// Signal 0 only tests for the process; EPERM means it exists under another user.
bool process_running(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

void sweep_dead(const fs::path& base, std::string_view prefix) {
  std::error_code ec;
  const std::string lead = std::string(prefix) + "-";
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(lead)) continue;
    const std::string_view rest = std::string_view(name).substr(lead.size());
    pid_t pid = 0;
    const auto [after, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    // With prefix `a`, `a-12-x` yields 12, while `a-b-12-x` fails here and stays.
    if (error != std::errc() || after == rest.data() || *after != '-') continue;
    if (process_running(pid)) continue;
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace tessomar_common::run_folders
