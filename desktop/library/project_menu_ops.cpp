// The project menu's own steps, and the project settings dialog: reading the record when the
// dialog opens, choosing the card format, and the checked save.

#include <filesystem>
#include <variant>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"
#include "project/names.h"
#include "project/setup.h"

namespace tessomar_desktop::library {

// Announces a change only if a project menu was really open, so other operations can call this
// first without causing a needless redraw.
void Library::close_project_menu() {
  if (app().shell().close_popup<ProjectMenu>()) changed();
}

// Reads the record in the background and opens the dialog only from the completion step, by
// setting the form. A failed read therefore leaves no dialog, just the message.
void Library::open_project_settings(const std::string& path) {
  close_project_menu();
  using Read = std::variant<tessomar_project::ProjectFile, std::string>;
  app().run_in_background(
      [path]() -> Read {
        tessomar_common::Result<tessomar_project::ProjectFile> meta = tessomar_project::read_meta(path);
        if (!meta) return i18n::error_text(meta.error());
        return *meta;
      },
      [this, path](App& app, Read read) {
        // The string alternative means the read failed and holds the text to show.
        if (const auto* error = std::get_if<std::string>(&read)) {
          app.flash_err(i18n::trf("toast.psettings_failed", {{"e", *error}}));
          return;
        }
        const auto& meta = std::get<tessomar_project::ProjectFile>(read);
        // The inputs are filled before the form is set, so the dialog never appears with the texts
        // of a project edited earlier. A missing author becomes an empty field.
        app.library().psettings_title_input()->set_text(meta.title);
        app.library().psettings_author_input()->set_text(meta.author.value_or(""));
        // read_meta answers md for a record without a format or with one it does not know.
        const std::optional<tessomar_common::CardFormat> format =
            meta.default_card_format ? tessomar_common::card_format(*meta.default_card_format) : std::nullopt;
        // The id read here travels with the form and is handed to edit_meta on saving, together
        // with the path.
        state_.project_settings_form =
            ProjectSettingsForm{path, meta.id, format.value_or(tessomar_common::CardFormat::md)};
        app.library().changed();
      });
}

void Library::close_project_settings() {
  if (!state_.project_settings_form) return;
  state_.project_settings_form.reset();
  changed();
}

// Changes the open form only; the record is not written before save_project_settings.
void Library::pick_project_settings_format(tessomar_common::CardFormat fmt) {
  if (!state_.project_settings_form) return;
  state_.project_settings_form->fmt = fmt;
  changed();
}

void Library::save_project_settings() {
  App& a = app();
  if (!state_.project_settings_form) return;
  // Trimming comes before the checks, so a name of three spaces counts as empty and is refused.
  // Both refusals return with the form still set, which keeps the dialog and the typed texts.
  const std::string name(tessomar_common::utf8::trim(a.library().psettings_title_input()->text()));
  const std::string author(tessomar_common::utf8::trim(a.library().psettings_author_input()->text()));
  if (name.empty()) {
    a.flash(i18n::tr("toast.psettings_empty"));
    return;
  }
  if (tessomar_common::Status valid = tessomar_project::validate_project_title(name); !valid) {
    a.flash_err(i18n::trf("toast.psettings_failed", {{"e", i18n::error_text(valid.error())}}));
    return;
  }
  // Takes the form out and clears the state in one step. The dialog closes before the write
  // begins, and a second press finds no form and returns; a failed write shows a message without
  // reopening the dialog.
  const ProjectSettingsForm form = *std::exchange(state_.project_settings_form, std::nullopt);
  changed();
  a.run_in_background(
      [form, name, author]() -> Fallible<void> {
        // An empty author field is passed on as no author instead of an empty string.
        const std::optional<std::string> kept = author.empty() ? std::nullopt : std::optional(author);
        tessomar_common::Status written = tessomar_project::edit_meta(form.path, form.id, name, kept,
                                                                                  tessomar_common::format_name(form.fmt));
        if (!written) return Failure::of(FailureKind::not_written, i18n::error_text(written.error()));
        return {};
      },
      [this](App& app, Fallible<void> written) {
        if (!written) {
          app.flash_err(i18n::trf("toast.psettings_failed", {{"e", written.error().message}}));
          return;
        }
        refresh();
        app.flash(i18n::tr("toast.psettings_saved"));
      });
}

}  // namespace tessomar_desktop::library
