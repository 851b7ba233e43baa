// The projects page's rows, its needs-checking filter, pages and notices, and the clicks on its
// tiles and cloud badges.

#include "desktop/app/app.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

std::vector<library::ProjectRow> App::project_rows_inner(bool filter, bool sort) const {
  const library::RowSource source{library.rows, library.roots, library.browser.catalog};
  return library::build_rows(source, {.filter = filter,
                                      .sort = sort,
                                      .attention = library.browser.attention,
                                      .order = library.browser.sort,
                                      .query = library.projects_query});
}

std::string App::project_row_title(const library::ProjectRow& row) const {
  return library::row_title({library.rows, library.roots, library.browser.catalog}, row);
}

void App::set_project_attention(bool on) {
  ProjectBrowser& b = library.browser;
  b.attention = on;
  const std::vector<ProjectSort> offered = library::offered_sorts(on && library::catalog_ready(b.catalog));
  if (std::find(offered.begin(), offered.end(), b.sort) == offered.end()) b.sort = ProjectSort::recent;
  library.projects_page = 0;
  notify();
}

void App::dismiss_projects_notices() {
  library.browser.catalog_error.reset();
  library.browser.download_error.reset();
  library.browser.download_done.reset();
  notify();
}

namespace {

// What a click on a tile or a badge leads to, with what the page captured for it.
void run_click(App& app, library::ClickAction action, const std::optional<std::string>& root,
               const std::optional<std::string>& lineage, const std::string& title, float x, float y) {
  switch (action) {
    case library::ClickAction::open_project:
      app.session().open_project_async(*root, AfterOpen::studio());
      return;
    case library::ClickAction::check_catalog:
      app.refresh_project_catalog(true);
      return;
    case library::ClickAction::download:
      app.download_cloud_project(*lineage);
      return;
    case library::ClickAction::restore:
      app.open_sync_restore();
      return;
    case library::ClickAction::backup_on:
      app.open_shelf_on(*root, title);
      return;
    case library::ClickAction::project_menu:
      app.open_project_menu(*root, x, y);
      return;
    case library::ClickAction::none:
      return;
  }
}

}  // namespace

void App::click_project_tile(const TileClick& click) {
  // The multi-selection owns every click on a project tile while a batch move runs.
  if (click.root && library.batch_running) return;
  library::ClickAction action = library::tile_action(click.root.has_value(), click.state, click.key_available);
  // A cloud-only row always has its lineage; without one there is nothing to download.
  if (action == library::ClickAction::download && !click.lineage) action = library::ClickAction::none;
  run_click(*this, action, click.root, click.lineage, {}, 0, 0);
}

void App::click_cloud_badge(const BadgeClick& click, float x, float y) {
  run_click(*this, library::badge_action(click.kind, click.root.has_value(), click.lineage.has_value(), click.key_available),
            click.root, click.lineage, click.title, x, y);
}

}  // namespace tessomar_desktop
