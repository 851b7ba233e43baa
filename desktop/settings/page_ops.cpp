// The settings page's own operations: the look category's stored choices, the storage category's
// controls and the about category's version copy.

#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/app/clipboard.h"
#include "desktop/app/version.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/settings.h"
#include "project/copy_scope.h"
#include "workspace/store.h"

namespace tessomar_desktop::settings {

std::string version_text() { return std::string("v") + kAppVersion; }

void Settings::set_show_file_ext(bool show) {
  // The choice is stored as text, "1" for shown and "0" for hidden, so whatever reads
  // "show_file_ext" back must expect these two words.
  store_choice(app(), "show_file_ext", show ? "1" : "0");
  changed();
}

void Settings::set_copy_scope(tessomar_project::copy_scope::CopyScope scope) {
  using tessomar_project::copy_scope::CopyScope;
  // A scope other than sentence or card is written as "paragraph", so a value added to the enum
  // would be stored as a paragraph until it gets a word here.
  const char* word = scope == CopyScope::sentence ? "sentence" : scope == CopyScope::card ? "card" : "paragraph";
  store_choice(app(), "copy_scope", word);
  changed();
}

void Settings::toggle_projects_controls() {
  state_.projects_controls_open = !state_.projects_controls_open;
  changed();
}

void Settings::close_projects_controls() {
  state_.projects_controls_open = false;
  changed();
}

void Settings::toggle_export_controls() {
  state_.export_controls_open = !state_.export_controls_open;
  changed();
}

void Settings::reset_export_dir() {
  // Passing no directory clears the author's choice. A failure only raises a message with the
  // error's text; the page is told of a change either way, so it redraws from what is really
  // stored.
  if (tessomar_common::Status done = tessomar_workspace::set_export_dir(std::nullopt); !done) {
    app().flash_err(i18n::trf("toast.export_dir_failed", {{"e", i18n::error_text(done.error())}}));
  }
  changed();
}

void Settings::copy_version() {
  const std::string text = version_text();
  // Both messages take the version text as "p", so one call serves success and failure.
  const bool failed = copy_text_checked(text) != CopyOutcome::Copied;
  app().flash_outcome(i18n::trf(failed ? "toast.copy_failed_with" : "toast.copy_path_ok", {{"p", text}}), failed);
}

}  // namespace tessomar_desktop::settings
