/*
 * Tests the data root and its store at start-up and puts what is wrong into one sentence for the
 * author. The folder is looked at first, because a store cannot open under a blocked or read-only
 * path. Only then is the store opened, and only a failed open leads on to setting it aside.
 */
#include "desktop/main/start_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace fs = std::filesystem;

namespace {

// File names on Linux are bytes that need not be valid UTF-8, while the notice is shown as text.
std::string shown(const fs::path& path) { return tessomar_common::utf8::lossy(path.string()); }

// Making an entry in a folder takes both write and search permission, so W_OK alone would not do.
bool writable_dir(const fs::path& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

}  // namespace

std::optional<StartNotice> check_data_root(const fs::path& root) {
  // A relative root is tied to the working directory, so the climb can reach folders above its own
  // first part.
  const fs::path absolute = root.is_absolute() ? root : fs::current_path() / root;
  // The nearest part of the path that exists decides: a file there blocks every folder below it,
  // and a folder there must take the new folders (or, being the root, the store).
  for (fs::path at = absolute;; at = at.parent_path()) {
    struct stat st {};
    // A failed stat only means looking one level up: for /a/f/x with f a plain file, x fails and f
    // is then found to be no folder.
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return StartNotice{StartProblem::root_through_file, shown(at), {}};
      if (!writable_dir(at)) return StartNotice{StartProblem::root_unwritable, shown(absolute), {}};
      break;
    }
    // The parent of "/" is "/" itself, which ends the climb.
    if (at == at.parent_path()) break;
  }
  tessomar_common::Result<tessomar_workspace::Store> store = tessomar_workspace::open_active_at(absolute);
  if (store) return std::nullopt;
  if (auto aside = tessomar_workspace::set_aside_damaged_store_at(absolute)) {
    return StartNotice{StartProblem::store_set_aside, shown(aside->aside), {}, aside->projects};
  }
  // When even the store file's name cannot be had, the notice names the data folder.
  tessomar_common::Result<fs::path> file = tessomar_workspace::active_store_file_at(absolute);
  return StartNotice{StartProblem::store_unusable, shown(file ? *file : absolute), store.error().to_string()};
}

std::string notice_text(const StartNotice& notice) {
  switch (notice.problem) {
    case StartProblem::root_through_file:
      return i18n::trf("start.root_file", {{"p", notice.path}});
    case StartProblem::root_unwritable:
      return i18n::trf("start.root_unwritable", {{"p", notice.path}});
    case StartProblem::store_unusable:
      return i18n::trf("start.store_unusable", {{"p", notice.path}, {"e", notice.detail}});
    case StartProblem::store_set_aside:
      return i18n::trf("start.store_set_aside", {{"p", notice.path}, {"n", std::to_string(notice.projects)}});
  }
  return {};
}

}  // namespace tessomar_desktop
