// Opening a project without the author asking: the start-up reopen guarded by the marker, the
// guide project on a first run, and the restore after a sign-in switched the profile.

#include <QTimer>

#include <algorithm>
#include <iostream>

#include "common/fs.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/demos/project.h"
#include "desktop/session/last_project.h"
#include "desktop/session/load.h"
#include "desktop/session/marker.h"
#include "desktop/session/session.h"
#include "desktop/shell/open_urls.h"
#include "workspace/corpus.h"
#include "workspace/library.h"
#include "workspace/location.h"

namespace tessomar_desktop::session {

namespace fs = std::filesystem;

namespace {

// The remembered project, when its folder still holds a project.
std::optional<std::string> remembered_project(const PrefGet& prefs) {
  std::optional<std::string> last = prefs("last_project");
  if (!last || last->empty()) return std::nullopt;
  std::error_code ec;
  if (!fs::exists(fs::path(*last) / ".tessomar" / "project.yaml", ec)) return std::nullopt;
  return last;
}

// Whether the launch was handed a card or a folder to open, and the window can open it now.
bool handed_a_path(const App& app) {
  const std::vector<open_urls::HandedItem> items = open_urls::pending();
  return app.account().state().signed_in && std::any_of(items.begin(), items.end(), [](const open_urls::HandedItem& item) {
           return item.kind == open_urls::HandedItem::Kind::path;
         });
}

}  // namespace

fs::path demo_root() { return tessomar_workspace::location::projects_dir() / tessomar_common::pkg_dir_name(demos::kGuideTitle); }

OpenOutcome load_demo(const PrefGet& prefs) {
  using tessomar_project::Project;
  const fs::path projects = tessomar_workspace::location::projects_dir();
  auto made = Project::open_or_create_demo(projects, demos::kGuideTitle);
  if (!made) {
    // The projects folder cannot hold the guide: it goes to a folder only this user can reach.
    auto fallback = demos::demo_fallback_dir();
    if (!fallback) return std::move(fallback).error();
    made = Project::open_or_create_demo(fallback.value(), demos::kGuideTitle);
    if (!made) return std::move(made).error();
  }
  auto [project, created] = std::move(made).value();
  if (created) {
    demos::ProjectDemo guide(project);
    demos::seed_demo(guide);
  }
  demos::ProfileDemoHost host([](const fs::path& root) { return tessomar_workspace::corpus_register(root); });
  demos::seed_extra_demos_once(projects, host, std::cerr);
  return load_ready(std::move(project), prefs);
}

void Session::expect_startup_open() { state_.startup_open_pending = true; }

void Session::startup_open() {
  state_.startup_open_pending = false;
  const fs::path marker = marker_path();
  std::error_code ec;
  const bool marked = fs::exists(fs::symlink_status(marker, ec)) && !ec;
  if (marked && !marker_holder_alive(marker)) {
    fs::remove(marker, ec);
    state_.safe_mode = true;
    app().notify();
    return;
  }
  // The project of a card or folder the launch was handed is the one the author asked for and
  // opens next: reopening the last one (or making the guide) beside it only took the cores from
  // that open, to be set aside by it.
  if (handed_a_path(app())) return;
  if (!marked) write_marker(marker);
  if (std::optional<std::string> last = remembered_project(app().prefs())) {
    open_project_async(*last, AfterOpen::stay());
    return;
  }
  spawn_open(demo_root().string(), AfterOpen::stay(), false, [prefs = app().prefs()] { return load_demo(prefs); });
}

void Session::profile_switched() {
  if (state_.safe_mode || state_.startup_open_pending || held_back(Attempt::restore, {})) return;
  // The project opened just before is remembered in the background; it is the one to restore.
  wait_for_last_project();
  if (std::optional<std::string> last = remembered_project(app().prefs())) {
    const bool already = (state_.project && tessomar_common::same_components(state_.project->root(), *last)) ||
                         (state_.opening_path && tessomar_common::same_components(*state_.opening_path, *last));
    if (already) return;
    QPointer<App> self(&app());
    QTimer::singleShot(0, &app(), [this, self, root = *last] {
      if (self) open_project_async(root, AfterOpen::stay());
    });
    return;
  }
  // An account whose library is empty gets the guide again.
  app().run_in_background([] { return tessomar_workspace::projects_registry_is_empty(); },
                          [this](App&, bool empty) {
                            if (!empty) return;
                            if (state_.safe_mode || held_back(Attempt::restore, {}) || state_.opening_path) return;
                            const fs::path demo = demo_root();
                            if (state_.project && tessomar_common::same_components(state_.project->root(), demo)) {
                              return;
                            }
                            spawn_open(demo.string(), AfterOpen::stay(), false,
                                       [prefs = app().prefs()] { return load_demo(prefs); });
                          });
}

}  // namespace tessomar_desktop::session
