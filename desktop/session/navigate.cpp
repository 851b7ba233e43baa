// Switching screens. Navigation keeps the open project, the edited card and the studio mode; it
// drops only what belongs to the screen being left and refreshes what the target draws from.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "workspace/location.h"

namespace tessomar_desktop {

namespace {

void close_what_the_screen_leaves(App& app) {
  app.studio.overlay = StudioOverlay::none;
  app.analysis.open = false;
  app.analysis.stats.reset();
  app.analysis.meta_report.reset();
  app.library.new_project_open = false;
  app.menus.switcher_open = false;
  app.menus.open.reset();
  app.cloud.sync_stop_open = false;
  // An answer still on its way to the one-sentence style dialog is dropped.
  app.paper.ai_style_dialog = {};
  app.paper.ai_style_request += 1;
  app.ai.panel_open = false;
}

void enter_settings(App& app) {
  const std::optional<std::string> stored = app.pref_reader("settings_cat");
  app.settings.category = settings_category_from_key(stored.value_or(""));
  app.paper.style_generation += 1;
  app.paper.font_list_generation += 1;
  app.shell.screen = Screen::settings;
  const tessomar_workspace::location::ProjectsDirInfo info = tessomar_workspace::location::projects_dir_info();
  app.settings.projects_dir_shown = info.current;
  app.settings.projects_dir_custom = info.kind == "custom";
}

}  // namespace

void App::navigate(Screen target) {
  if (lifecycle.storage_migrating) {
    flash(i18n::tr("toast.migrating_project"));
    return;
  }
  if (target == shell.screen) return;
  if (!ensure_saved()) return;
  close_what_the_screen_leaves(*this);
  if (target == Screen::settings) {
    enter_settings(*this);
    notify();
    return;
  }
  // Leaving settings closes the backup guide, unless an upload it started is still running.
  if (shell.screen == Screen::settings && cloud.sync_pane && !cloud.backup_running) cloud.sync_pane.reset();
  shell.screen = target;
  switch (target) {
    case Screen::home:
      refresh_home();
      break;
    case Screen::projects:
      refresh_home();
      refresh_project_catalog(false);
      break;
    case Screen::studio:
      if (cards.trash_open) refresh_trash();
      break;
    case Screen::chat:
      session().index_when_due(true);
      // An older page of the history is dropped when it answers.
      chat.history_generation += 1;
      chat.history_offset = 0;
      break;
    case Screen::trash:
      refresh_trash();
      break;
    case Screen::account:
      refresh_auth();
      break;
    case Screen::settings:
      break;
  }
  notify();
}

}  // namespace tessomar_desktop
