// Switching screens. Navigation keeps the open project, the edited card and the studio mode; it
// drops only what belongs to the screen being left and refreshes what the target draws from.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/shell/shell.h"
#include "workspace/location.h"

namespace tessomar_desktop::shell {

namespace {

void close_what_the_screen_leaves(App& app) {
  app.analysis.open = false;
  app.analysis.stats.reset();
  app.analysis.meta_report.reset();
  app.library.new_project_open = false;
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
  const tessomar_workspace::location::ProjectsDirInfo info = tessomar_workspace::location::projects_dir_info();
  app.settings.projects_dir_shown = info.current;
  app.settings.projects_dir_custom = info.kind == "custom";
}

}  // namespace

void Shell::navigate(Screen target) {
  App& app = this->app();
  if (app.lifecycle.storage_migrating) {
    app.flash(i18n::tr("toast.migrating_project"));
    return;
  }
  if (app.any(&Feature::refuses_screen_change, target)) return;
  if (target == state_.screen) return;
  if (!app.ensure_saved()) return;
  close_what_the_screen_leaves(app);
  state_.menus.switcher_open = false;
  state_.menus.open.reset();
  const Screen from = state_.screen;
  if (target == Screen::settings) {
    enter_settings(app);
    state_.screen = Screen::settings;
    app.tell(&Feature::screen_changed, from, target);
    app.notify();
    return;
  }
  // Leaving settings closes the backup guide, unless an upload it started is still running.
  if (from == Screen::settings && app.cloud.sync_pane && !app.cloud.backup_running) app.cloud.sync_pane.reset();
  state_.screen = target;
  switch (target) {
    case Screen::home:
      app.refresh_home();
      break;
    case Screen::projects:
      app.refresh_home();
      app.refresh_project_catalog(false);
      break;
    case Screen::studio:
      if (app.cards.trash_open) app.refresh_trash();
      break;
    case Screen::chat:
      app.index_when_due(true);
      // An older page of the history is dropped when it answers.
      app.chat.history_generation += 1;
      app.chat.history_offset = 0;
      break;
    case Screen::trash:
      app.refresh_trash();
      break;
    case Screen::account:
    case Screen::settings:
      break;
  }
  app.tell(&Feature::screen_changed, from, target);
  app.notify();
}

void Shell::show(Screen target) { state_.screen = target; }

}  // namespace tessomar_desktop::shell
