// Putting a card's text into the editor: the text becomes the save baseline; typing and code's
// edits make it dirty; and the editor kept in step with its card's file when the card list or
// another program changed it.

#include <utility>

#include "common/card_text.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "project/body.h"

namespace tessomar_desktop::save {

namespace {

namespace utf8 = tessomar_common::utf8;

void reset_save_state(EditorState& editor) {
  editor.dirty = false;
  editor.conflict_disk_text.reset();
  editor.save_note.reset();
  editor.save_state = SaveState::clean;
  editor.folder_gone = false;
  editor.folder_gone_told = false;
}

}  // namespace

Save::Save(App& app) : Feature(app) {
  TextInput* editor = app.editor();
  subscriptions_[0] = QObject::connect(editor, &TextInput::changed, &app, [this] { on_editor_changed(); });
  subscriptions_[1] = QObject::connect(editor, &TextInput::blurred, &app, [this] { on_editor_blur(); });
  subscriptions_[2] = QObject::connect(editor, &TextInput::edited, &app,
                                       [this](std::size_t at, std::size_t removed, const QString& inserted) {
                                         on_editor_edited(at, removed, inserted);
                                       });
  // A line the editor could not open again, nor the export take, is refused as it is typed.
  editor->set_line_bound(tessomar_common::card_text::kLineBytes,
                         [this] { this->app().flash_err(i18n::tr("editor.line_too_long")); });
}

Save::~Save() {
  drop_clean_journal();
  for (const QMetaObject::Connection& subscription : subscriptions_) QObject::disconnect(subscription);
}

session::Session& Save::session() { return app().session(); }
const session::Session& Save::session() const { return app().session(); }

bool Save::storage_moving() const { return app().frame().requests().projects_folder_moving(); }

void Save::on_editor_changed() {
  ++state_.edits;
  if (state_.editing_id) {
    if (const Card* card = session().card(*state_.editing_id)) {
      // Copying a long text out of the editor at every key costs more than the key itself; texts
      // of different lengths differ, so only an edit that keeps the length compares them.
      EditorState::ListedLength& listed = state_.listed_length;
      const Generation revision = session().state().list_revision;
      const tessomar_common::SharedText text = session().text_of(*card);
      if (listed.id != card->id || listed.revision != revision || listed.text_at != text.data() ||
          listed.bytes != text.size()) {
        const std::string_view body = utf8::trim_end(text);
        listed = {card->id, revision, text.data(), text.size(), utf8::utf16_length(body)};
      }
      TextInput* editor = app().editor();
      if (editor->trimmed_length() != listed.units || utf8::trim_end(text) != utf8::trim_end(editor->text())) {
        mark_edited();
      }
    }
  }
  app().notify();
}

void Save::on_editor_blur() {
  autosave_notify();
  if (state_.save_state == SaveState::clean) normalize_editor_body();
}

void Save::mark_edited() {
  state_.dirty = true;
  // A conflict or a vanished file keeps its banner until the author resolves it.
  if (state_.save_state != SaveState::changed_on_disk && state_.save_state != SaveState::deleted_on_disk) {
    if (state_.save_state != SaveState::failed) state_.save_state = SaveState::unsaved;
    schedule_autosave();
  }
  journal_text_changed();
}

void Save::after_editor_edit() { mark_edited(); }

void Save::load(const std::string& id, const tessomar_common::SharedText& text) {
  // A write still running for the card being left is taken in first, so its answer cannot land
  // on the new card.
  settle_background_save();
  drop_clean_journal();
  app().editor()->set_text(text.view());
  // The journal follows the text from here by its changes, from the same stored text the card
  // list holds for it: a long card is not kept twice.
  start_journal_chain(text.shared() ? text.shared() : std::make_shared<const std::string>(), 0);
  state_.editing_id = id;
  state_.baseline_sha = tessomar_common::fingerprint_text(text.view());
  reset_save_state(state_);
  note_text_taken();
  card_loaded.tell();
  text_settled.tell();
}

void Save::clear() {
  settle_background_save();
  drop_clean_journal();
  app().editor()->clear();
  start_journal_chain(nullptr, 0);
  state_.editing_id.reset();
  state_.baseline_sha.reset();
  reset_save_state(state_);
  note_text_taken();
}

void Save::sync_editing_body() {
  if (!state_.editing_id || !state_.baseline_sha || state_.conflict_disk_text || !session().project()) return;
  // A save still being written reports its own outcome; the change it makes raises the watch again.
  if (state_.in_flight) return;
  // The file as the application's own write left it holds the baseline: nothing to read back.
  if (state_.own_write && state_.own_write->id == *state_.editing_id &&
      state_.own_write->fingerprint == *state_.baseline_sha) {
    auto target = session().project()->body_target(*state_.editing_id);
    if (target && tessomar_common::stamp_of(target->abs) == state_.own_write->stamp) return;
  }
  std::optional<tessomar_project::format::BodyRead> read =
      session().project()->read_body_for_edit_if_local(*state_.editing_id);
  const auto* text = read ? std::get_if<tessomar_project::format::BodyRead::Text>(&read->v) : nullptr;
  if (!text || tessomar_common::fingerprint_text(text->text) == *state_.baseline_sha) return;
  if (state_.dirty) {
    state_.conflict_disk_text = text->text;
    state_.save_state = SaveState::changed_on_disk;
  } else {
    load(*state_.editing_id, text->text);
  }
  app().notify();
}

bool Save::take_collaborator_text(const std::string& text) {
  if (state_.dirty || utf8::trim(text).empty()) {
    state_.conflict_disk_text = text;
    state_.save_state = SaveState::changed_on_disk;
    app().notify();
    return true;
  }
  const std::string id = *state_.editing_id;
  load(id, text);
  session().take_written_body(id, tessomar_project::canonical(text));
  app().tell(&Feature::card_text_written);
  app().notify();
  return false;
}

void Save::on_cards_replaced() {
  gone_clean_ = false;
  if (!state_.editing_id || session().card(*state_.editing_id)) return;
  const Card* gone = session().replaced_card(*state_.editing_id);
  state_.editing_id.reset();
  if (state_.dirty) {
    keep_recovery_copy(gone ? gone->title : std::string());
  } else {
    gone_clean_ = true;
  }
  reset_save_state(state_);
  state_.baseline_sha.reset();
}

void Save::after_rescan(bool manual, bool list_replaced) {
  if (manual) state_.save_note.reset();
  if (list_replaced && std::exchange(gone_clean_, false)) {
    // Unsaved text of a card that went was kept by the reload, with its own notice; only a clean
    // editor is simply closed.
    exit_editing();
    app().flash_err(i18n::tr("toast.card_deleted_exit"));
  }
  sync_editing_body();
}

void Save::reset_for_project() {
  // The offers belong to the project left. An unload leaves the editor's text where it is: it may
  // be all that is left of a save that failed.
  state_.recovery_offers.clear();
}

void Save::after_install(const std::optional<std::string>& id, const std::string& text) {
  if (id) {
    load(*id, text);
  } else {
    clear();
  }
  find_recovery_offers();
}

}  // namespace tessomar_desktop::save
