/*
 * Builds the settings feature's text inputs and brings the page up to date whenever its screen is
 * entered. Entering restores the stored category first and then starts the readings of
 * preferences, engine, embedding model, styles and fonts, which the feature's other methods carry
 * out on the same `state_`. Picking a category changes that state and stores the choice for the
 * next entry. shows_dialog() sums up from the state whether one of the feature's dialogs is open.
 */
#include "desktop/settings/settings.h"

#include <utility>

#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/shell/shell.h"
#include "workspace/location.h"
#include "workspace/store.h"

namespace tessomar_desktop::settings {

// The inputs are made once and kept for the feature's lifetime, so typed text outlasts the closing
// of a dialog until something sets it anew.
Settings::Settings(App& app) : Feature(app) {
  style_name_input_ = app.make_input({"style_name_input", nullptr, TextInput::Mode::single_line});
  style_key_input_ = app.make_input({"style_key_input", nullptr, TextInput::Mode::single_line});
  style_rules_input_ = app.make_input({"style_rules_input", nullptr, TextInput::Mode::multi_line});
  edit_style_name_input_ = app.make_input({"edit_style_name_input", nullptr, TextInput::Mode::single_line});
  edit_style_rules_input_ = app.make_input({"edit_style_rules_input", nullptr, TextInput::Mode::multi_line});
  pref_name_input_ = app.make_input({"pref_name_input", nullptr, TextInput::Mode::single_line});
  pref_content_input_ = app.make_input({"pref_content_input", nullptr, TextInput::Mode::multi_line});
  ai_style_input_ = app.make_input({"ai_style_input", nullptr, TextInput::Mode::single_line});
}

void Settings::enter() {
  const std::optional<std::string> stored = app().pref("settings_cat");
  state_.category = settings_category_from_key(stored.value_or(""));
  show_projects_dir();
  refresh_prefs();
  refresh_embed_model();
  refresh_engine();
  refresh_local_situation();
  // Probe results of an earlier visit are dropped, since the engine and the local situation are
  // being read again.
  state_.engines.engine_panel.probe_results.clear();
  refresh_paper_styles();
  refresh_paper_fonts();
}

void Settings::screen_changed(Screen /*from*/, Screen to) {
  if (to == Screen::settings) enter();
}

void Settings::pick_category(SettingsCategory cat) {
  // Clicking the current tab neither writes the store nor reads the embedding model again.
  if (state_.category == cat) return;
  state_.category = cat;
  store_bookkeeping(app(), "settings_cat", settings_category_key(cat));
  if (cat == SettingsCategory::ai) refresh_embed_model();
  changed();
}

void Settings::show_projects_dir() {
  const tessomar_workspace::location::ProjectsDirInfo info = tessomar_workspace::location::projects_dir_info();
  state_.projects_dir_shown = info.current;
  state_.projects_dir_custom = info.kind == "custom";
}

bool Settings::shows_dialog() const {
  const PrefsState& prefs = state_.prefs;
  // The new-style and edit dialogs only show over the settings page; kept while another screen
  // shows, they keep nothing out there.
  const bool on_page = app().shell().state().screen == Screen::settings;
  // The one-sentence style dialog and the preference dialogs count on every screen, unlike the two
  // tied to `on_page`.
  return (on_page && (state_.paper.new_style || state_.paper.edit_style)) || state_.paper.ai_style || prefs.edit_target.has_value() ||
         prefs.delete_confirm.has_value() || prefs.detail.has_value();
}

}  // namespace tessomar_desktop::settings
