/*
 * Marks a start-up open in progress with a file that holds the writer's process id and an flock.
 * The lock lasts as long as the descriptor kept in the process-wide state, so writing stores it
 * there and clearing closes it before removing the file. A probe tries the lock first, then the
 * recorded id.
 */
#include "desktop/session/marker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <mutex>
#include <string>

#include "common/fs.h"
#include "common/utf8.h"

namespace tessomar_desktop::session {

namespace {

std::mutex g_hold_mu;
tessomar_common::Fd g_held;
std::filesystem::path g_held_path;

}  // namespace

std::filesystem::path marker_path() { return tessomar_common::root() / "startup_opening"; }

void write_marker(const std::filesystem::path& marker) {
  tessomar_common::Fd fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return;
  const std::string pid = std::to_string(::getpid());
  (void)!::write(fd.get(), pid.data(), pid.size());
  // Only a lock held elsewhere gives up here; after any other flock failure the marker still
  // counts as held, so it is removed later.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return;
  std::lock_guard lock(g_hold_mu);
  g_held = std::move(fd);
  g_held_path = marker;
}

bool marker_holder_alive(const std::filesystem::path& marker) {
  tessomar_common::Fd fd(::open(marker.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.valid()) {
    // A shared lock is refused while the writer has its exclusive one, yet simultaneous probes
    // don't block each other.
    const bool locked = ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0;
    fd.reset();
    if (locked) return true;
  }
  auto text = tessomar_common::read_whole(marker);
  if (!text) return false;
  std::string_view s = tessomar_common::utf8::trim(text.value());
  // `from_chars` accepts no leading plus, so "+42" is read as 42.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return false;
  }
  std::int32_t pid = 0;
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), pid);
  if (s.empty() || err != std::errc() || end != s.data() + s.size()) return false;
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only tests the process.
  return ::kill(pid, 0) == 0;
}

void clear_marker_if_ours() {
  tessomar_common::Fd fd;
  std::filesystem::path path;
  {
    std::lock_guard lock(g_hold_mu);
    fd = std::move(g_held);
    path = std::move(g_held_path);
  }
  if (!fd.valid()) return;
  fd.reset();
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

bool marker_held() {
  std::lock_guard lock(g_hold_mu);
  return g_held.valid();
}

}  // namespace tessomar_desktop::session
