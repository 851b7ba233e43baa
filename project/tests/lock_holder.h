#pragma once
// A second process holding a project's tree lock, for tests of waiting on it.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "project/project.h"

namespace tsm_test {

// Holds the tree lock in a child process until the returned pipe is closed.
struct LockHolder {
  pid_t pid = -1;
  int release_fd = -1;
  explicit LockHolder(const std::filesystem::path& root) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      tessomar_common::Result<tessomar_common::LockHandle> lock = tessomar_project::lock_tree_within(root, std::chrono::seconds(0));
      char c = lock ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    release_fd = release[1];
    locked = c == 'y';
  }
  ~LockHolder() {
    ::close(release_fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  bool locked = false;
};

}  // namespace tsm_test
