#include "desktop/settings/settings.h"

#include <utility>

#include "desktop/app/app.h"
#include "workspace/location.h"
#include "workspace/store.h"

namespace tessomar_desktop::settings {

void Settings::enter() {
  const std::optional<std::string> stored = app().pref_reader("settings_cat");
  state_.category = settings_category_from_key(stored.value_or(""));
  state_.paper.style_generation += 1;
  state_.paper.font_list_generation += 1;
  show_projects_dir();
  refresh_prefs();
  refresh_embed_model();
  refresh_engine();
  refresh_local_situation();
  state_.engines.engine_panel.probe_results.clear();
}

void Settings::screen_changed(Screen /*from*/, Screen to) {
  close_ai_style_dialog();
  if (to == Screen::settings) enter();
}

void Settings::pick_category(SettingsCategory cat) {
  if (state_.category == cat) return;
  state_.category = cat;
  (void)tessomar_workspace::pref_set("settings_cat", settings_category_key(cat));
  if (cat == SettingsCategory::ai) refresh_embed_model();
  app().notify();
}

void Settings::show_projects_dir() {
  const tessomar_workspace::location::ProjectsDirInfo info = tessomar_workspace::location::projects_dir_info();
  state_.projects_dir_shown = info.current;
  state_.projects_dir_custom = info.kind == "custom";
}

bool Settings::shows_dialog() const {
  const PrefsState& prefs = state_.prefs;
  return state_.paper.style_dialog.open || state_.paper.ai_style_dialog.open || prefs.edit_target.has_value() ||
         prefs.delete_confirm.has_value() || prefs.detail.has_value();
}

bool Settings::typesetting_dialog_open() const {
  return state_.paper.style_dialog.open || state_.paper.ai_style_dialog.open;
}

void Settings::close_ai_style_dialog() {
  state_.paper.ai_style_dialog = {};
  state_.paper.ai_style_request += 1;
}

bool Settings::dismiss_ai_style_dialog() {
  if (!state_.paper.ai_style_dialog.open) return false;
  state_.paper.ai_style_dialog = {};
  return true;
}

void Settings::begin_indexing(std::optional<std::string> status) {
  state_.engines.ai_index_running = true;
  if (status) state_.engines.index_status = std::move(status);
}

void Settings::end_indexing(std::optional<std::string> status) {
  state_.engines.ai_index_running = false;
  if (status) state_.engines.index_status = std::move(status);
}

void Settings::clear_embed_download_error() { state_.engines.embed_download_error.reset(); }

}  // namespace tessomar_desktop::settings
