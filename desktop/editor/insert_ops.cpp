// Edits code makes in the editor: quotations of other cards at the caret, the bold key, and the
// step after each of them that treats the edit like typing.

#include "desktop/app/app.h"
#include "desktop/editor/quotation.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/studio/header_text.h"

namespace tessomar_desktop {

void App::after_editor_edit() {
  editor.dirty = true;
  // A conflict or a vanished file keeps its banner until the author resolves it.
  if (editor.save_state != SaveState::changed_on_disk && editor.save_state != SaveState::deleted_on_disk) {
    if (editor.save_state != SaveState::failed) editor.save_state = SaveState::unsaved;
    schedule_autosave();
  }
  tell(&Feature::after_editor_edit);
  return_focus_to_writing();
}

void App::insert_into_editor(const std::string& text) {
  inputs.editor->insert_at_caret(text);
  after_editor_edit();
}

bool App::can_insert_here() {
  close_studio_overlay();
  if (studio.mode == StudioMode::body && editing_is_file()) return true;
  flash(i18n::tr("toast.insert_need_card"));
  return false;
}

void App::insert_from(const std::string& id) {
  if (!can_insert_here()) return;
  const Card* quoted = session().card(id);
  if (quoted == nullptr) return;
  insert_into_editor(editor::quotation_text(studio::has_name(quoted->title), quoted->body));
  flash(i18n::tr("toast.inserted_at_cursor"));
}

void App::insert_from_corpus(const std::string& root, const std::string& id) {
  if (!can_insert_here()) return;
  const Generation generation = session().state().open_generation;
  run_in_background(
      [root, id]() -> std::optional<std::string> {
        // Read-only: quoting never writes into the other project.
        auto other = Project::open_impl(root, true);
        if (!other) return std::nullopt;
        auto quoted = other->get_card(id);
        if (!quoted) return std::nullopt;
        return editor::quotation_text(studio::has_name(quoted->title), quoted->body);
      },
      [generation](App& app, std::optional<std::string> quotation) {
        // A quotation never lands in another project's card or outside the editor.
        if (app.session().state().open_generation != generation || app.studio.mode != StudioMode::body || !app.editing_is_file()) {
          return;
        }
        if (!quotation) {
          app.flash_err(i18n::tr("toast.card_unreadable_short"));
          return;
        }
        app.insert_into_editor(*quotation);
        app.flash(i18n::tr("toast.inserted_corpus_at_cursor"));
      });
}

bool App::on_editor_format_key(int key, Qt::KeyboardModifiers modifiers) {
  if (!modifiers.testFlag(Qt::ControlModifier)) return false;
  if (key != Qt::Key_B || (modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  insert_into_editor("**" + inputs.editor->selected_text() + "**");
  return true;
}

}  // namespace tessomar_desktop
