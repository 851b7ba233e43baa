// Moving one project to the trash: the request with its refusals, the confirmation and the move in
// the background, and unloading the open project when the moved folder took it away; and the books
// a restore made stand twice.

#include <sys/stat.h>

#include <map>

#include "common/file_bounds.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/trash_rules.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "workspace/project_trash.h"

namespace tessomar_desktop::library {

void Library::open_project_delete(const std::string& path, const std::string& title) {
  App& a = app();
  close_project_menu();
  if (a.frame().requests().backup_works_on(path)) {
    a.flash(i18n::tr("shelf.busy_other"));
    return;
  }
  if (state_.batch_running) {
    a.flash(i18n::tr("batch.running"));
    return;
  }
  // An import, an adoption, a release or a library move working on this folder keeps it in place.
  if (std::optional<std::string_view> refusal = folder_busy(path)) {
    a.flash(i18n::tr(*refusal));
    return;
  }
  state_.delete_project_confirm = ProjectDeleteConfirm{path, title};
  changed();
}

void Library::cancel_project_delete() {
  if (!state_.delete_project_confirm) return;
  state_.delete_project_confirm.reset();
  changed();
}

void Library::confirm_project_delete() {
  App& a = app();
  if (!state_.delete_project_confirm) return;
  const ProjectDeleteConfirm confirm = *state_.delete_project_confirm;
  const std::string canonical = tessomar_common::utf8::lossy(tessomar_common::canon_path(confirm.path).native());
  if (takes_open_project(canonical, a.session().state().canonical_root) && !a.save().ensure_saved()) return;
  state_.delete_project_confirm.reset();
  changed();
  a.run_in_background(
      [path = confirm.path]() -> Fallible<void> {
        tessomar_common::Status moved = tessomar_workspace::project_trash(path);
        if (!moved) return Failure::of(FailureKind::not_written, i18n::error_text(moved.error()));
        return {};
      },
      [this, canonical, title = confirm.title](App& app, Fallible<void> moved) {
        if (!moved) {
          app.flash_err(i18n::trf("toast.project_delete_failed", {{"e", moved.error().message}}));
          return;
        }
        unload_if_taken(canonical);
        refresh();
        app.flash(i18n::trf("toast.project_deleted", {{"name", title}}));
      });
}

namespace {

namespace fs = std::filesystem;

// Adds the author's files below `dir` (held, no link followed) to `out` under `prefix`; false when
// one cannot be read or together they exceed `limit` bytes.
bool add_author_files(const tessomar_common::Folder& dir, const std::string& prefix, std::uint64_t limit,
                      std::uint64_t& total, std::map<std::string, std::string>& out) {
  tessomar_common::Result<std::vector<std::string>> names = dir.names();
  if (!names) return false;
  for (const std::string& name : *names) {
    if (prefix.empty() && name == ".tessomar") continue;
    struct stat st;
    if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      tessomar_common::Result<tessomar_common::Folder> below = dir.open_below(name);
      if (!below || !add_author_files(*below, prefix + name + "/", limit, total, out)) return false;
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    tessomar_common::Result<std::string> bytes = dir.read(name, tessomar_common::file_bound::kBookFile);
    if (!bytes) return false;
    total += bytes->size();
    if (total > limit) return false;
    out.emplace(prefix + name, std::move(*bytes));
  }
  return true;
}

// The author's files of a book (outside `.tessomar/`, links left out) by relative path, with their
// bytes, read through the folder held from its root; none when one cannot be read, or when together
// they exceed `limit` bytes.
std::optional<std::map<std::string, std::string>> author_files(const fs::path& root, std::uint64_t limit) {
  tessomar_common::Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root);
  if (!top) return std::nullopt;
  std::map<std::string, std::string> out;
  std::uint64_t total = 0;
  if (!add_author_files(*top, "", limit, total, out)) return std::nullopt;
  return out;
}

// A demo book is small; anything larger than this is never taken for one standing twice.
constexpr std::uint64_t kDoubleLimit = 16ull << 20;

}  // namespace

void Library::put_away_doubles(std::vector<std::pair<std::string, std::string>> landed, std::vector<std::string> pulled) {
  if (landed.empty()) return;
  std::vector<std::pair<std::string, std::string>> rows;  // title, folder
  for (const ProjectMeta& p : state_.rows) rows.emplace_back(p.title, p.root);
  app().run_in_background(
      [landed = std::move(landed), pulled = std::move(pulled), rows = std::move(rows)] {
        std::vector<std::string> doubles;
        const auto met = [&](const std::string& root) {
          return std::any_of(pulled.begin(), pulled.end(), [&](const std::string& p) { return tessomar_common::same_components(p, root); });
        };
        for (const auto& [title, at] : landed) {
          std::optional<std::map<std::string, std::string>> theirs;
          for (const auto& [row_title, root] : rows) {
            if (row_title != title || met(root) || tessomar_common::same_components(root, at)) continue;
            if (!theirs) theirs = author_files(at, kDoubleLimit);
            if (!theirs) break;
            if (author_files(root, kDoubleLimit) == theirs) doubles.push_back(root);
          }
        }
        return doubles;
      },
      [this](App& a, std::vector<std::string> doubles) {
        std::vector<std::string> going;
        for (const std::string& root : doubles) {
          const std::string canonical = tessomar_common::utf8::lossy(tessomar_common::canon_path(root).native());
          if (takes_open_project(canonical, a.session().state().canonical_root) && !a.save().ensure_saved()) continue;
          going.push_back(root);
        }
        if (going.empty()) return;
        a.run_in_background(
            [going] {
              std::vector<std::string> gone;
              for (const std::string& root : going) {
                const std::string canonical = tessomar_common::utf8::lossy(tessomar_common::canon_path(root).native());
                if (tessomar_workspace::project_trash(root)) gone.push_back(canonical);
              }
              return gone;
            },
            [this](App&, std::vector<std::string> gone) {
              for (const std::string& canonical : gone) unload_if_taken(canonical);
              refresh();
            });
      });
}

void Library::unload_if_taken(const std::string& canonical) {
  App& a = app();
  if (!a.session().project() || !takes_open_project(canonical, a.session().state().canonical_root)) return;
  a.session().unload();
  changed();
}

}  // namespace tessomar_desktop::library
