// Keeping the open project in step with its folder when other programs change it: the watch's
// pump, the rescans on the background executor, their merge into the open project, and the
// editor brought in step with its card's file.

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "common/ident.h"
#include "desktop/app/app.h"
#include "desktop/app/work_pool.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "platform/watch.h"
#include "project/snapshot.h"

namespace tessomar_desktop {

namespace {

// Calls the App whenever its window becomes the active one.
class ActivationWatch : public QObject {
 public:
  explicit ActivationWatch(App& app) : QObject(&app), app_(app) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ActivationChange) {
      if (auto* w = qobject_cast<QWidget*>(watched); w && w->isActiveWindow()) app_.on_window_activated();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  App& app_;
};

bool import_into_open_project(const App& app) {
  return app.library().state().lifecycle.import_busy && app.library().state().lifecycle.import_target && app.session.project &&
         tessomar_common::same_components(*app.library().state().lifecycle.import_target, app.session.canonical_root);
}

}  // namespace

void App::start_watch_pump() {
  auto* pump = new QTimer(this);
  connect(pump, &QTimer::timeout, this, [this] { watch_tick(); });
  pump->start(watch::kTickEvery);
}

void App::observe_window_activation_rescan() {
  if (window_handle) window_handle->installEventFilter(new ActivationWatch(*this));
}

void App::on_window_activated() {
  if (may_rescan_automatically()) rescan_project(false);
}

void App::watch_tick() {
  const bool flag_up = watch.watcher && watch.watcher->changed();
  if (watch::tick(watch, watch.watcher.has_value(), flag_up, session.project.has_value(), watch_clock())) {
    rescan_project(false);
  }
}

bool App::may_rescan_automatically() const {
  return watch::may_start_automatic(watch, session.project.has_value(), watch_clock());
}

bool App::rescan_project(bool manual) {
  if (!session.project) return false;
  if (library().state().lifecycle.storage_migrating || import_into_open_project(*this)) return false;
  bool full = manual;
  if (watch.watcher) {
    watch.watcher->lower();
    if (watch.watcher->take_missed()) watch.full_rescan_due = true;
  }
  // A watch that missed events cannot vouch for the sizes and times the known table holds.
  full = full || std::exchange(watch.full_rescan_due, false);
  tessomar_project::KnownLeaves known = full ? tessomar_project::KnownLeaves{} : session.project->known_leaves();
  const Generation gen = watch::start(watch, watch_clock());
  const std::uint64_t counter = session.project->local_changes();
  run_in_background(
      [root = session.project->root(), known = std::move(known), counter] {
        std::optional<tessomar_project::FsSnapshot> snapshot = tessomar_project::scan_fs(root, known);
        if (snapshot) snapshot->generation = counter;
        return snapshot;
      },
      [gen, manual](App& app, std::optional<tessomar_project::FsSnapshot> snapshot) {
        app.take_rescan_result(gen, manual, std::move(snapshot));
      });
  return true;
}

void App::take_rescan_result(Generation gen, bool manual, std::optional<tessomar_project::FsSnapshot> snapshot) {
  if (!watch::arrive(watch, gen)) return;
  if (snapshot) {
    apply_rescan(std::move(*snapshot), manual);
  } else if (manual) {
    flash_err(i18n::tr("toast.project_root_gone"));
  }
}

void App::apply_rescan(tessomar_project::FsSnapshot snapshot, bool manual) {
  if (!session.project) return;
  if (!session.project->reconcile_with(std::move(snapshot))) {
    if (manual) flash_err(i18n::tr("toast.reconcile_still_failed"));
    return;
  }
  if (manual) editor.save_note.reset();
  std::vector<Card> fresh = session.project->list_cards();
  if (fresh == cards.list) {
    sync_editing_body();
    return;
  }
  const bool was_editing = editor.editing_id.has_value();
  const bool was_dirty = editor.dirty;
  reload_with_cards(std::move(fresh));
  if (cards.trash_open) refresh_trash();
  if (was_editing && !editor.editing_id && !was_dirty) {
    // Unsaved text of a card that went was kept by the reload, with its own notice; only a clean
    // editor is simply closed.
    exit_editing();
    flash_err(i18n::tr("toast.card_deleted_exit"));
  }
  notify();
  sync_editing_body();
}

void App::sync_editing_body() {
  if (!editor.editing_id || !editor.baseline_sha || editor.conflict_disk_text || !session.project) return;
  // A save still being written reports its own outcome; the change it makes raises the watch again.
  if (editor.in_flight) return;
  std::optional<tessomar_project::format::BodyRead> read =
      session.project->read_body_for_edit_if_local(*editor.editing_id);
  const auto* text = read ? std::get_if<tessomar_project::format::BodyRead::Text>(&read->v) : nullptr;
  if (!text || tessomar_common::fingerprint_text(text->text) == *editor.baseline_sha) return;
  if (editor.dirty) {
    editor.conflict_disk_text = text->text;
    editor.save_state = SaveState::changed_on_disk;
  } else {
    load_editor(*editor.editing_id, text->text);
  }
  notify();
}

void App::refresh_tree() {
  if (!session.project) return;
  if (library().state().lifecycle.storage_migrating) {
    flash(i18n::tr("toast.migrating_storage"));
    return;
  }
  if (rescan_project(true)) flash(i18n::tr("toast.tree_refreshed"));
}

void App::watch_project_root(std::optional<platform::FolderWatch> started) {
  if (watch.watcher && watch.watcher->watches(session.project->root())) {
    if (started) {
      auto unused = std::make_shared<platform::FolderWatch>(std::move(*started));
      work_pool().start([unused = std::move(unused)]() mutable { unused.reset(); });
    }
    return;
  }
  std::optional<ProjectWatcher> fresh;
  if (started) fresh = ProjectWatcher::adopt(std::move(*started), this);
  drop_watcher_in_background();
  watch.watcher = std::move(fresh);
}

void App::drop_watcher_in_background() {
  if (!watch.watcher) return;
  std::shared_ptr<platform::FolderWatch> platform = watch.watcher->take_platform();
  if (platform) work_pool().start([platform = std::move(platform)]() mutable { platform.reset(); });
}

}  // namespace tessomar_desktop
