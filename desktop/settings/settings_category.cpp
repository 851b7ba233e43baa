/*
 * Converts a settings category to its text key and back, with look as the answer for a value or
 * key that has no case here.
 */
#include "desktop/settings/settings_state.h"

namespace tessomar_desktop {

std::string_view settings_category_key(SettingsCategory cat) {
  switch (cat) {
    case SettingsCategory::look: return "look";
    case SettingsCategory::prefs: return "prefs";
    case SettingsCategory::store: return "store";
    case SettingsCategory::ai: return "ai";
    case SettingsCategory::about: return "about";
  }
  return "look";
}

SettingsCategory settings_category_from_key(std::string_view key) {
  if (key == "prefs") return SettingsCategory::prefs;
  // "sync" is read as store too, but store is written as "store", so that key does not survive a
  // round trip.
  if (key == "store" || key == "sync") return SettingsCategory::store;
  if (key == "ai") return SettingsCategory::ai;
  if (key == "about") return SettingsCategory::about;
  return SettingsCategory::look;
}

}  // namespace tessomar_desktop
