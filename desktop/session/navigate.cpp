// Switching screens. Navigation keeps the open project, the edited card and the studio mode; it
// drops only what belongs to the screen being left and refreshes what the target draws from.

#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

void close_what_the_screen_leaves(App& app) {
  app.studio().close_overlay();
  app.analysis().close_panel();
  app.library().close_new_project();
  app.menus.switcher_open = false;
  app.menus.open.reset();
  app.cloud().close_stop_confirm();
  app.settings().close_ai_style_dialog();
  app.ai().close_panel();
}

void enter_settings(App& app) {
  app.settings().enter();
  app.shell.screen = Screen::settings;
}

}  // namespace

void App::navigate(Screen target) {
  if (library().state().lifecycle.storage_migrating) {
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
  if (shell.screen == Screen::settings) cloud().leave_settings();
  shell.screen = target;
  switch (target) {
    case Screen::home:
      library().refresh();
      break;
    case Screen::projects:
      library().refresh();
      library().refresh_catalog(false);
      break;
    case Screen::studio:
      if (cards.trash_open) refresh_trash();
      break;
    case Screen::chat:
      session().index_when_due(true);
      // An older page of the history is dropped when it answers.
      chat().restart_history();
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
