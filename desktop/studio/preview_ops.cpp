// The typeset previews of the whole book and of the card in the editor, and the export dialog's
// folder and the files it wrote.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "workspace/store.h"

namespace tessomar_desktop::studio {

// The card preview in place of the editor comes with the typeset previews; closing it is dropping
// the flag that shows it.
void Studio::close_body_preview() { state_.preview.body_preview_open = false; }

void Studio::toggle_body_preview() {
  if (state_.focus_mode) {
    app().flash(i18n::tr("cmdk.no_preview_in_focus"));
    return;
  }
  if (state_.preview.body_preview_open) {
    close_body_preview();
  } else {
    state_.preview.body_preview_open = true;
  }
  app().notify();
}

bool Studio::may_toggle_preview() {
  if (writing_file_card()) {
    toggle_body_preview();
    return true;
  }
  app().flash(i18n::tr("toast.preview_need_card"));
  return false;
}

void Studio::toggle_front_matter() {
  state_.preview.front_matter_open = !state_.preview.front_matter_open;
  app().notify();
}

void Studio::after_editor_load() {
  state_.preview.front_matter_open = false;
  state_.preview.body_preview_open = false;
}

void Studio::scope_book_to(const std::optional<std::string>& node) { state_.preview.book_scope_id = node; }

void Studio::book_changed() { state_.preview.book_preview_stale = true; }

// The typesetting run itself comes with the book preview; until then a run is only its generation
// and the cancel flag a later run or a mode switch sets.
void Studio::refresh_book_preview() {
  PreviewState& preview = state_.preview;
  if (preview.book_preview_cancel) preview.book_preview_cancel->store(true);
  preview.book_preview_cancel = std::make_shared<std::atomic<bool>>(false);
  preview.book_preview_generation += 1;
  preview.book_preview_wanted = true;
}

void Studio::pick_pdf_template(const std::string& name) {
  if (name != state_.preview.book_template) {
    state_.preview.book_template = name;
    (void)tessomar_workspace::pref_set("pdf_template", name);
  }
  if (app().shell().close_popup<TemplateMenu>()) app().notify();
}

std::vector<std::string> Studio::take_stale_page_images() { return std::exchange(state_.preview.stale_page_images, {}); }

void Studio::set_page_width(std::uint32_t page_width) { state_.preview.page_width = page_width; }

void Studio::choose_export_dir(const std::string& folder) {
  App& a = app();
  state_.exports.dir_hung.reset();
  tessomar_common::Status stored = tessomar_workspace::set_export_dir(std::filesystem::path(folder));
  if (stored) {
    state_.exports.dir = folder;
    a.flash(i18n::trf("toast.export_dir_set", {{"p", folder}}));
  } else {
    a.flash_err(i18n::trf("toast.export_dir_failed", {{"e", stored.error().to_string()}}));
  }
  a.notify();
}

void Studio::choose_export_dir_once(const std::string& folder) {
  state_.exports.dir_hung.reset();
  state_.exports.dir_once = folder;
  app().notify();
}

void Studio::open_exported_file(const std::string& path) {
  App& a = app();
  std::vector<std::filesystem::path> folders;
  if (state_.exports.dir) folders.emplace_back(*state_.exports.dir);
  if (a.session.project && !a.session.project_path.empty()) folders.emplace_back(a.session.project_path);
  a.shell().open_file_inside(path, folders);
}

}  // namespace tessomar_desktop::studio
