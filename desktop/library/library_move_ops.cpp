// Moving the projects folder: the library's move runs on a thread of its own with a progress
// record the window polls every 150 ms and a cancel flag. The open project is saved and unloaded
// before the first copy, so nothing the window does writes into a folder already copied, and it is
// reopened afterwards from the place the move reports for it.

#include <QTimer>

#include <memory>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/system_pickers.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "workspace/migrate.h"

namespace tessomar_desktop::library {

namespace {

namespace fs = std::filesystem;
using MoveAnswer = tessomar_common::Result<tessomar_workspace::MoveReport>;

constexpr int kProgressPollMs = 150;

// Where the project that was open at `old_root` lives now: the new root the move reports for it,
// else the old root while it still exists (a project outside the projects folder stays), else none.
std::optional<std::string> root_after_move(const std::string& old_root, const tessomar_workspace::MoveReport& report) {
  const fs::path canonical = tessomar_common::canon_path(old_root);
  for (const auto& [from, to] : report.placed) {
    if (tessomar_common::same_components(tessomar_common::canon_path(from), canonical)) return to;
  }
  std::error_code ec;
  if (fs::exists(old_root, ec)) return old_root;
  return std::nullopt;
}

}  // namespace

// What the move must give back to the window when it ends.
struct Library::MoveStart {
  Generation generation = 0;
  bool was_studio = false;
  // The open project's folder when the move started, as it was opened.
  std::optional<std::string> old_root;
};

void Library::poll_move_progress(Generation generation, std::shared_ptr<tessomar_workspace::MoveProgress> progress) {
  QPointer<App> self(&app());
  QTimer::singleShot(kProgressPollMs, self.data(), [this, self, generation, progress] {
    LifecycleState& lc = state_.lifecycle;
    if (!self || !lc.storage_migrating || lc.storage_generation != generation) return;
    std::unique_lock lock(progress->mu, std::try_to_lock);
    if (lock.owns_lock() && progress->total != 0) {
      StorageProgress snapshot{progress->index, progress->total, progress->name};
      lock.unlock();
      if (lc.storage_progress != snapshot) {
        lc.storage_progress = std::move(snapshot);
        self->library().changed();
      }
    }
    poll_move_progress(generation, progress);
  });
}

void Library::finish_move(const MoveStart& start, MoveAnswer answer) {
  App& app = this->app();
  LifecycleState& lc = state_.lifecycle;
  if (lc.storage_generation != start.generation) return;
  lc.storage_migrating = false;
  lc.storage_progress.reset();
  lc.storage_cancel->store(false);
  std::optional<std::string> reopen = start.old_root;
  if (!answer) {
    app.flash_err(i18n::trf("toast.storage_migrate_failed", {{"e", i18n::error_text(answer.error())}}));
  } else if (answer->cancelled) {
    app.flash(i18n::tr("toast.storage_cancelled"));
  } else {
    const tessomar_workspace::MoveReport& report = *answer;
    if (start.old_root) reopen = root_after_move(*start.old_root, report);
    refresh();
    projects_folder_moved.tell();
    std::string text = i18n::trf("toast.storage_migrated", {{"n", std::to_string(report.moved)}, {"dst", report.target}});
    if (report.outside_root != 0) {
      text += i18n::trf("toast.storage_outside_suffix", {{"n", std::to_string(report.outside_root)}});
    }
    if (!report.warnings.empty()) {
      text += i18n::trf("toast.storage_leftover_suffix", {{"n", std::to_string(report.warnings.size())}});
    }
    app.flash(text);
  }
  if (start.was_studio) app.shell().show(Screen::studio);
  if (reopen && !app.session().project() && !app.session().state().opening_path) app.session().open_project_async(*reopen, AfterOpen::stay());
  app.library().changed();
}

// Runs the move on its own thread (it blocks for as long as the copies take) and hands the answer
// to the window.
void Library::run_move(const MoveStart& start, const std::string& target) {
  auto progress = std::make_shared<tessomar_workspace::MoveProgress>();
  poll_move_progress(start.generation, progress);
  app().run_in_background(
      [target, progress, cancel = state_.lifecycle.storage_cancel] {
        return tessomar_workspace::projects_move_to(target, *progress, [cancel] { return cancel->load(); });
      },
      [this, start](App&, MoveAnswer answer) { finish_move(start, std::move(answer)); }, App::Runs::on_own_thread);
}

// The move begins once its target is known: the open project is closed first.
void Library::begin_move(MoveStart start, const std::string& target) {
  App& a = app();
  if (a.session().project()) {
    start.old_root = a.session().state().project_path;
    a.session().unload();
  }
  changed();
  run_move(start, target);
}

void Library::start_storage_migration(const std::optional<std::string>& target) {
  App& a = app();
  LifecycleState& lc = state_.lifecycle;
  if (lc.storage_migrating) return;
  if (std::optional<std::string_view> refusal = library_busy()) {
    a.flash(i18n::tr(*refusal));
    return;
  }
  if (!a.save().ensure_saved()) return;
  MoveStart start;
  start.was_studio = a.shell().state().screen == Screen::studio;
  if (start.was_studio) a.shell().navigate(Screen::projects);
  lc.storage_cancel->store(false);
  lc.storage_progress.reset();
  start.generation = ++lc.storage_generation;
  lc.storage_migrating = true;
  changed();
  if (target) {
    if (!fs::path(*target).is_absolute()) {
      finish_move(start, tessomar_common::Error::msg(i18n::trf("toast.storage_target_relative", {{"p", *target}})));
      return;
    }
    begin_move(start, *target);
    return;
  }
  QPointer<App> self(&a);
  QTimer::singleShot(0, &a, [this, self, start] {
    if (!self) return;
    const PathsPicker& pick = pick_one_folder ? pick_one_folder : system_folder_picker;
    std::optional<std::string> folder = first_folder(pick(self->window()));
    LifecycleState& lc = state_.lifecycle;
    if (!self || lc.storage_generation != start.generation) return;
    if (!folder) {
      lc.storage_migrating = false;
      lc.storage_progress.reset();
      self->library().changed();
      return;
    }
    begin_move(start, *folder);
  });
}

void Library::cancel_storage_migration() {
  LifecycleState& lc = state_.lifecycle;
  if (!lc.storage_migrating) return;
  lc.storage_cancel->store(true);
  changed();
}

}  // namespace tessomar_desktop::library
