// Keeping the open project in step with its folder when other programs change it: the watch's
// pump, the rescans on the background executor and their merge into the open project.

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "platform/watch.h"
#include "project/snapshot.h"

namespace tessomar_desktop::session {

namespace {

// Tells the session whenever the window becomes the active one.
class ActivationWatch : public QObject {
 public:
  ActivationWatch(App& app, Session& session) : QObject(&app), session_(session) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ActivationChange) {
      if (auto* w = qobject_cast<QWidget*>(watched); w && w->isActiveWindow()) session_.on_window_activated();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Session& session_;
};

// Ending a watch takes its descriptors off every folder of the project, as long as a frame for a
// large one.
void drop_in_background(App& app, std::shared_ptr<platform::FolderWatch> watch) {
  app.run_in_background(
      [watch = std::move(watch)]() mutable {
        watch.reset();
        return true;
      },
      [](App&, bool) {});
}

}  // namespace

void Session::start_watch_pump() {
  auto* pump = new QTimer(&app());
  QObject::connect(pump, &QTimer::timeout, &app(), [this] { watch_tick(); });
  pump->start(watch::kTickEvery);
}

void Session::observe_window_activation_rescan() {
  if (app().window()) app().window()->installEventFilter(new ActivationWatch(app(), *this));
}

void Session::on_window_activated() {
  if (may_rescan_automatically()) rescan_project(false);
}

void Session::watch_tick() {
  WatchState& watch = state_.watch;
  const bool flag_up = watch.watcher && watch.watcher->changed();
  if (watch::tick(watch, watch.watcher.has_value(), flag_up, state_.project.has_value(), watch_clock())) {
    rescan_project(false);
  }
}

bool Session::may_rescan_automatically() const {
  return watch::may_start_automatic(state_.watch, state_.project.has_value(), watch_clock());
}

bool Session::rescan_project(bool manual) {
  if (!state_.project) return false;
  if (held_back(Attempt::rescan, state_.canonical_root)) return false;
  WatchState& watch = state_.watch;
  bool full = manual;
  if (watch.watcher) {
    watch.watcher->lower();
    if (watch.watcher->take_missed()) watch.full_rescan_due = true;
  }
  // A watch that missed events cannot vouch for the sizes and times the known table holds.
  full = full || std::exchange(watch.full_rescan_due, false);
  tessomar_project::KnownLeaves known = full ? tessomar_project::KnownLeaves{} : state_.project->known_leaves();
  const Generation gen = watch::start(watch, watch_clock());
  const std::uint64_t counter = state_.project->local_changes();
  app().run_in_background(
      [root = state_.project->root(), known = std::move(known), counter] {
        std::optional<tessomar_project::FsSnapshot> snapshot = tessomar_project::scan_fs(root, known);
        if (snapshot) snapshot->generation = counter;
        return snapshot;
      },
      [this, gen, manual](App&, std::optional<tessomar_project::FsSnapshot> snapshot) {
        take_rescan_result(gen, manual, std::move(snapshot));
      });
  return true;
}

void Session::take_rescan_result(Generation gen, bool manual, std::optional<tessomar_project::FsSnapshot> snapshot) {
  if (!watch::arrive(state_.watch, gen)) return;
  if (snapshot) {
    apply_rescan(std::move(*snapshot), manual);
  } else if (manual) {
    app().flash_err(i18n::tr("toast.project_root_gone"));
  }
}

void Session::apply_rescan(tessomar_project::FsSnapshot snapshot, bool manual) {
  if (!state_.project) return;
  App& a = app();
  if (!state_.project->reconcile_with(std::move(snapshot))) {
    if (manual) a.flash_err(i18n::tr("toast.reconcile_still_failed"));
    return;
  }
  std::vector<Card> fresh = state_.project->list_cards(tessomar_project::Project::Bodies::skip);
  auto texts = std::make_shared<data::CardTexts>(TextSources(*state_.project));
  hold_texts_again(fresh, *texts);
  // A card whose file now holds another text is a change of the list too, as if it held its text.
  const bool list_replaced = fresh != state_.list || !state_.texts || !state_.texts->same_sources(*texts);
  if (list_replaced) {
    replace_list(std::move(fresh), std::move(texts));
    a.notify();
  }
  a.tell(&Feature::after_rescan, manual, list_replaced);
}

void Session::refresh_tree() {
  if (!state_.project) return;
  if (held_back(Attempt::refresh, state_.canonical_root)) {
    app().flash(i18n::tr("toast.migrating_storage"));
    return;
  }
  if (rescan_project(true)) app().flash(i18n::tr("toast.tree_refreshed"));
}

void Session::watch_project_root(std::optional<platform::FolderWatch> started) {
  WatchState& watch = state_.watch;
  if (watch.watcher && watch.watcher->watches(state_.project->root())) {
    if (started) drop_in_background(app(), std::make_shared<platform::FolderWatch>(std::move(*started)));
    return;
  }
  std::optional<ProjectWatcher> fresh;
  if (started) fresh = ProjectWatcher::adopt(std::move(*started), &app());
  drop_watcher_in_background();
  watch.watcher = std::move(fresh);
}

void Session::drop_watcher_in_background() {
  if (!state_.watch.watcher) return;
  if (std::shared_ptr<platform::FolderWatch> platform = state_.watch.watcher->take_platform()) {
    drop_in_background(app(), std::move(platform));
  }
}

}  // namespace tessomar_desktop::session
