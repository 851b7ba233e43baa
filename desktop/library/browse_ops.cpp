// The projects page's rows, its needs-checking filter, sort order, pages and notices, and the
// clicks on its tiles and cloud badges.

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::library {

bool Library::fit_backup_marks(BackupMarks marks) {
  if (!std::holds_alternative<ProjectFlags>(project_flags(state_.rows, state_.roots, marks))) return false;
  state_.backup_snapshot = std::move(marks);
  changed();
  return true;
}

void Library::forget_backup_marks() {
  state_.backup_snapshot.reset();
  changed();
}

std::optional<ProjectFlags> Library::cloud_flags() const {
  if (!state_.backup_snapshot) return std::nullopt;
  auto flags = project_flags(state_.rows, state_.roots, *state_.backup_snapshot);
  if (auto* fitted = std::get_if<ProjectFlags>(&flags)) return std::move(*fitted);
  return std::nullopt;
}

std::vector<ProjectRow> Library::project_rows(bool filter, bool sort) const {
  const std::optional<ProjectFlags> flags = cloud_flags();
  const RowSource source{state_.rows, state_.roots, state_.browser.catalog, flags ? &*flags : nullptr};
  return build_rows(source, {.filter = filter,
                             .sort = sort,
                             .attention = state_.browser.attention,
                             .order = state_.browser.sort,
                             .query = state_.projects_query});
}

std::string Library::row_title(const ProjectRow& row) const {
  return library::row_title({state_.rows, state_.roots, state_.browser.catalog}, row);
}

void Library::set_attention(bool on) {
  ProjectBrowser& b = state_.browser;
  b.attention = on;
  const std::vector<ProjectSort> offered = offered_sorts(on && catalog_ready(b.catalog));
  if (std::find(offered.begin(), offered.end(), b.sort) == offered.end()) b.sort = ProjectSort::recent;
  state_.projects_page = 0;
  changed();
}

void Library::pick_sort(ProjectSort order) {
  App& a = app();
  state_.browser.sort = order;
  state_.projects_page = 0;
  if (a.shell().menus().is_open<SortMenu>() || a.shell().menus().is_open<TrashMenu>()) a.shell().close_popups();
  changed();
}

void Library::clear_query() {
  projects_search_input_->clear();
  state_.projects_query.clear();
  state_.projects_page = 0;
  changed();
}

void Library::dismiss_notices() {
  state_.browser.catalog_error.reset();
  state_.browser.download_error.reset();
  state_.browser.download_done.reset();
  changed();
}

namespace {

// What a click on a tile or a badge leads to, with what the page captured for it: the library's own
// actions run here; those of cloud backup are handed back.
ClickAction run_click(App& app, ClickAction action, const std::optional<std::string>& root, float x, float y) {
  switch (action) {
    case ClickAction::open_project:
      app.session().open_project_async(*root, AfterOpen::studio());
      return ClickAction::none;
    case ClickAction::project_menu:
      app.shell().open_project_menu(*root, x, y);
      return ClickAction::none;
    case ClickAction::check_catalog:
    case ClickAction::download:
    case ClickAction::restore:
    case ClickAction::backup_on:
    case ClickAction::none:
      return action;
  }
  return ClickAction::none;
}

}  // namespace

ClickAction Library::click_tile(const TileClick& click) {
  // The multi-selection owns every click on a project tile while a batch move runs.
  if (click.root && state_.batch_running) return ClickAction::none;
  ClickAction action = tile_action(click.root.has_value(), click.state, click.key_available);
  // A cloud-only row always has its lineage; without one there is nothing to download.
  if (action == ClickAction::download && !click.lineage) action = ClickAction::none;
  return run_click(app(), action, click.root, 0, 0);
}

ClickAction Library::click_cloud_badge(const BadgeClick& click, float x, float y) {
  return run_click(app(), badge_action(click.kind, click.root.has_value(), click.lineage.has_value(), click.key_available),
                   click.root, x, y);
}

}  // namespace tessomar_desktop::library
