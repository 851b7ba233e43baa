// Moving the projects folder: the library's move runs on a thread of its own with a progress
// record the window polls every 150 ms and a cancel flag. The open project is saved and unloaded
// before the first copy, so nothing the window does writes into a folder already copied, and it is
// reopened afterwards from the place the move reports for it.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <memory>
#include <thread>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/lifecycle_busy.h"
#include "desktop/library/system_pickers.h"
#include "desktop/session/session.h"
#include "workspace/location.h"
#include "workspace/migrate.h"

namespace tessomar_desktop {

namespace {

namespace fs = std::filesystem;
using MoveAnswer = tessomar_common::Result<tessomar_workspace::MoveReport>;

constexpr int kProgressPollMs = 150;

// What the move must give back to the window when it ends.
struct MoveStart {
  Generation generation = 0;
  bool was_studio = false;
  // The open project's folder when the move started, as it was opened.
  std::optional<std::string> old_root;
};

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

void poll_progress(QPointer<App> self, Generation generation, std::shared_ptr<tessomar_workspace::MoveProgress> progress) {
  QTimer::singleShot(kProgressPollMs, self.data(), [self, generation, progress] {
    if (!self || !self->lifecycle.storage_migrating || self->lifecycle.storage_generation != generation) return;
    std::unique_lock lock(progress->mu, std::try_to_lock);
    if (lock.owns_lock() && progress->total != 0) {
      StorageProgress snapshot{progress->index, progress->total, progress->name};
      lock.unlock();
      if (self->lifecycle.storage_progress != snapshot) {
        self->lifecycle.storage_progress = std::move(snapshot);
        self->notify();
      }
    }
    poll_progress(self, generation, progress);
  });
}

void finish_move(App& app, const MoveStart& start, MoveAnswer answer) {
  if (app.lifecycle.storage_generation != start.generation) return;
  app.lifecycle.storage_migrating = false;
  app.lifecycle.storage_progress.reset();
  app.lifecycle.storage_cancel->store(false);
  std::optional<std::string> reopen = start.old_root;
  if (!answer) {
    app.flash_err(i18n::trf("toast.storage_migrate_failed", {{"e", answer.error().to_string()}}));
  } else if (answer->cancelled) {
    app.flash(i18n::tr("toast.storage_cancelled"));
  } else {
    const tessomar_workspace::MoveReport& report = *answer;
    if (start.old_root) reopen = root_after_move(*start.old_root, report);
    app.refresh_home();
    const tessomar_workspace::location::ProjectsDirInfo info = tessomar_workspace::location::projects_dir_info();
    app.settings.projects_dir_shown = info.current;
    app.settings.projects_dir_custom = info.kind == "custom";
    std::string text = i18n::trf("toast.storage_migrated", {{"n", std::to_string(report.moved)}, {"dst", report.target}});
    if (report.outside_root != 0) {
      text += i18n::trf("toast.storage_outside_suffix", {{"n", std::to_string(report.outside_root)}});
    }
    if (!report.warnings.empty()) {
      text += i18n::trf("toast.storage_leftover_suffix", {{"n", std::to_string(report.warnings.size())}});
    }
    app.flash(text);
  }
  if (start.was_studio) app.shell.screen = Screen::studio;
  if (reopen && !app.session().project() && !app.session().state().opening_path) app.session().open_project_async(*reopen, AfterOpen::stay());
  app.notify();
}

// Runs the move on its own thread (it blocks for as long as the copies take) and hands the answer
// to the window.
void run_move(App& app, const MoveStart& start, const std::string& target) {
  auto progress = std::make_shared<tessomar_workspace::MoveProgress>();
  QPointer<App> self(&app);
  poll_progress(self, start.generation, progress);
  std::thread([self, start, target, progress, cancel = app.lifecycle.storage_cancel] {
    MoveAnswer answer = tessomar_workspace::projects_move_to(target, *progress, [cancel] { return cancel->load(); });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, start, answer = std::move(answer)]() mutable {
          if (self) finish_move(*self, start, std::move(answer));
        },
        Qt::QueuedConnection);
  }).detach();
}

// The move begins once its target is known: the open project is closed first.
void begin_move(App& app, MoveStart start, const std::string& target) {
  if (app.session().project()) {
    start.old_root = app.session().state().project_path;
    app.session().unload();
  }
  app.notify();
  run_move(app, start, target);
}

}  // namespace

void App::start_storage_migration(const std::optional<std::string>& target) {
  if (lifecycle.storage_migrating) return;
  if (std::optional<std::string_view> refusal = library::library_busy(*this)) {
    flash(i18n::tr(*refusal));
    return;
  }
  if (!ensure_saved()) return;
  MoveStart start;
  start.was_studio = shell.screen == Screen::studio;
  if (start.was_studio) navigate(Screen::projects);
  lifecycle.storage_cancel->store(false);
  lifecycle.storage_progress.reset();
  start.generation = ++lifecycle.storage_generation;
  lifecycle.storage_migrating = true;
  notify();
  if (target) {
    if (!fs::path(*target).is_absolute()) {
      finish_move(*this, start, tessomar_common::Error::msg(i18n::trf("toast.storage_target_relative", {{"p", *target}})));
      return;
    }
    begin_move(*this, start, *target);
    return;
  }
  QPointer<App> self(this);
  QTimer::singleShot(0, this, [self, start] {
    if (!self) return;
    const PathsPicker& pick = self->lifecycle.pick_one_folder ? self->lifecycle.pick_one_folder : library::system_folder_picker;
    std::optional<std::string> folder = library::first_folder(pick(self->window_handle));
    if (!self || self->lifecycle.storage_generation != start.generation) return;
    if (!folder) {
      self->lifecycle.storage_migrating = false;
      self->lifecycle.storage_progress.reset();
      self->notify();
      return;
    }
    begin_move(*self, start, *folder);
  });
}

void App::cancel_storage_migration() {
  if (!lifecycle.storage_migrating) return;
  lifecycle.storage_cancel->store(true);
  notify();
}

}  // namespace tessomar_desktop
