#pragma once
// Makes moving a path that ends in a given name into a project's card trash fail with EBUSY, as a
// file held open elsewhere would on some systems; every other exclusive rename goes through. The
// hook is removed when the object goes.

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace tsm_test {

class StuckInTrash {
 public:
  explicit StuckInTrash(std::string name) {
    platform::fs_hooks().rename_noreplace = [name = std::move(name)](const char* from, const char* to) {
      if (std::string_view(from).ends_with(name) &&
          std::string_view(to).find("/.tessomar/trash/") != std::string_view::npos) {
        errno = EBUSY;
        return -1;
      }
      return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    };
  }
  ~StuckInTrash() { platform::fs_hooks() = {}; }
  StuckInTrash(const StuckInTrash&) = delete;
  StuckInTrash& operator=(const StuckInTrash&) = delete;
};

}  // namespace tsm_test
