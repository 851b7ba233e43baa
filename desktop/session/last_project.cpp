/*
 * Stores the newest opened project's path on the pool and lets a reader wait for it. Each request
 * takes a number under one shared mutex, and its task writes only if no later number was handled;
 * waiters are released once `written` reaches `issued`.
 */
#include "desktop/session/last_project.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "workspace/store.h"

namespace tessomar_desktop::session {

namespace {

struct Writes {
  std::mutex mutex;
  std::condition_variable settled;
  std::uint64_t issued = 0;
  std::uint64_t written = 0;  // the newest write made or dropped
};

Writes& writes() {
  static Writes w;
  return w;
}

}  // namespace

void remember_last_project(App& app, std::string root_text) {
  tessomar_common::Result<std::filesystem::path> file =
      tessomar_workspace::active_store_file_at(tessomar_common::root());
  // Leaving before a number is taken keeps waiters from waiting for a write that never comes.
  if (!file) return;
  std::uint64_t mine = 0;
  {
    std::lock_guard lock(writes().mutex);
    mine = ++writes().issued;
  }
  app.run_in_background(
      [file = std::move(*file), root_text = std::move(root_text), mine] {
        Writes& w = writes();
        std::lock_guard lock(w.mutex);
        if (mine > w.written) {
          if (tessomar_common::Result<tessomar_workspace::Store> store = tessomar_workspace::Store::open(file)) {
            (void)store->set_pref("last_project", root_text);
          }
          // Advanced even when the store fails to open, or waiters would hang.
          w.written = mine;
        }
        w.settled.notify_all();
        return true;
      },
      [](App&, bool) {});
}

void wait_for_last_project() {
  Writes& w = writes();
  std::unique_lock lock(w.mutex);
  w.settled.wait(lock, [&w] { return w.written >= w.issued; });
}

}  // namespace tessomar_desktop::session
