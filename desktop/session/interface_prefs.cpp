// The settings page's category, kept as a preference of the active profile.

#include "desktop/app/app.h"
#include "workspace/store.h"

namespace tessomar_desktop {

void App::set_settings_cat(SettingsCategory cat) {
  if (settings.category == cat) return;
  settings.category = cat;
  (void)tessomar_workspace::pref_set("settings_cat", settings_category_key(cat));
  notify();
}

}  // namespace tessomar_desktop
