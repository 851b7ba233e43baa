/*
 * Builds the rows of the backup menu and the backup row of a project's menu, and registers both
 * with the window and the library. Texts and choices are worked out from the state each time the
 * builders run, reading through `app`, while the row actions act through `ops`. An action first
 * closes its menu where it does so itself, then calls `Cloud`.
 */
#include "desktop/cloud/cloud_menus.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/popup_menu.h"
#include "desktop/components/text.h"
#include "desktop/library/library.h"
#include "desktop/library/library_menus.h"
#include "desktop/shell/menu_surface.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::cloud {

namespace {

std::vector<MenuRow> cloud_menu_rows(const App& app, App& ops) {
  const ProjectBrowser& b = app.library().state().browser;
  const char* label = b.refreshing ? "catalog.checking" : "catalog.refresh";
  std::vector<MenuRow> rows{{ui::trq(label), false, [&ops] {
                               ops.shell().dismiss_menu();
                               ops.cloud().refresh_catalog(true);
                             }, {}, "icons/tessomar-refresh.svg"}};
  // A failed catalog also gets the download row; a catalog that was read but holds no books does
  // not.
  if ((b.catalog && !b.catalog->books.empty()) || b.catalog_failed) {
    const CloudState& st = app.cloud().state();
    const bool busy = st.pull_busy || (st.restore_dialog && st.restore_dialog->busy());
    const bool retry = st.pull_error || (st.pull_receipt && st.pull_receipt->failed > 0);
    // Busy wins over retry: a new pull after one with 2 failed books reads as downloading.
    rows.push_back({ui::trq(busy ? "catalog.downloading_all" : retry ? "catalog.retry_all" : "catalog.unlock"), false,
                    [&ops] { ops.cloud().cloud_menu_download(); }, {}, "icons/tessomar-cloud-down.svg"});
  }
  return rows;
}

// A project the backup status shows backed up offers stopping its backup; any other (no status
// held, or one that does not fit the library) offers putting it in.
MenuRow backup_row(const App& app, App& ops, const std::string& path, const std::string& title) {
  const std::optional<library::ProjectFlags> flags = app.library().cloud_flags();
  // Without flags the iterator is only a placeholder; `backed_up` tests `flags` first, so it is
  // never compared or read.
  const auto flag = flags ? flags->find(path) : std::map<std::string, library::ProjectFlag>::const_iterator{};
  const bool backed_up = flags && flag != flags->end() && flag->second.flag == library::CloudFlag::on;
  if (backed_up) {
    // Path and title are captured by value, because the action runs after this function's
    // reference parameters may be gone.
    return {ui::trq("project.menu_shelf_off"), false, [&ops, path, title] {
              ops.library().close_project_menu();
              ops.cloud().open_shelf(path, title, true);
            }, QStringLiteral("\u2601"), nullptr, true};
  }
  return {ui::trq("project.menu_shelf_on"), false, [&ops, path, title] {
            ops.library().close_project_menu();
            ops.cloud().open_shelf_on(path, title);
          }, QStringLiteral("\u2601")};
}

}  // namespace

// The menu's row builder keeps a reference to `ops`, so `ops` must outlive the surfaces added
// here.
void add_cloud_menus(Surfaces& window, App& ops) {
  window.add(menu_surface<CloudMenu>("backup menu", "cloud", 200, [](App& a) { a.shell().dismiss_menu(); },
                                     [&ops](const App& app, const CloudMenu&) { return cloud_menu_rows(app, ops); }));
  ops.library().project_menu_rows().add(library::ProjectMenuGroup::keep, backup_row);
}

}  // namespace tessomar_desktop::cloud
