#pragma once
// The card in the editor and its way to disk. A card's text goes into the editor as the save
// baseline (its fingerprint); typing makes it dirty, and the debounced save writes it 900 ms after
// the last change, in the background, so typing never waits for the disk. Card text reaches the
// disk only through the checked body write, which refuses when the file no longer holds the
// baseline's text; such a refusal opens the banner above the editor, whose actions resolve it
// without overwriting a version the author has not seen. Unsaved text of a card that vanished is
// kept as a recovery copy. Every write adds its growth to the words written today.
//
// While the editor is dirty its text reaches the disk at least every 2 s, pause or not, and the
// recovery journal holds the unsaved text a moment after each change; when a project opens, the
// journals with words their card lacks are offered back.

#include <QMetaObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/result.h"
#include "common/shared_text.h"
#include "desktop/app/feature.h"
#include "desktop/app/requests.h"
#include "desktop/save/editor_state.h"
#include "desktop/session/session.h"
#include "workspace/journal.h"
#include "project/body_write.h"
#include "project/project.h"

namespace tessomar_desktop::save {

using Card = tessomar_project::model::Card;

class Save : public Feature {
 public:
  // Follows the editor's typing and its loss of focus, until it goes.
  explicit Save(App& app);
  ~Save() override;

  const EditorState& state() const { return state_; }

  // Typing in the editor, and the editor losing the keyboard (a save, then the canonical form).
  void on_editor_changed();
  void on_editor_blur();

  // A card's text put in as the new save baseline, clean; and an empty, clean editor with no card.
  void load(const std::string& id, const tessomar_common::SharedText& text);
  void clear();
  // A clean editor shows its card's new text; a dirty one keeps its text and meets the conflict.
  void sync_editing_body();
  // A collaborator's text `text` of the edited card was written to disk. An editor with unsaved
  // text, or a text that is blank, meets the conflict with it (true): the author chooses. Otherwise
  // the editor takes it as its clean text, and the card list and what is made of the book follow
  // (false).
  bool take_collaborator_text(const std::string& text);

  // The debounced save: 900 ms after the last change, unless a newer change came.
  void schedule_autosave();
  // One save of a dirty file card, on the UI thread.
  SaveOutcome autosave();
  // The debounced and blur save: writes in the background and tells each kind of trouble once,
  // when its state is entered.
  void autosave_notify();
  // The save the author asks for (Ctrl+S): the editor's text as it stands goes to disk in the
  // background, after the write still running when one is, and `landed` is told on the UI thread
  // once it is there, or why not (then the text stays in the editor and the journal, and a failed
  // write is tried again as an autosave's is). A second ask while one waits takes its place: the
  // one replaced is not told, its text being in the newer one. Keys typed meanwhile stay unsaved
  // for the next save. Leaving the card, the project or the window waits for both.
  void save_asked(const std::string& id, SaveLanded landed);
  // Takes in the background write still running, waiting for it when it has not finished, and
  // the asked save waiting behind it, which it starts and waits for too.
  void settle_background_save();
  void finish_background_save(std::shared_ptr<BackgroundSave> job);
  // True when the caller may leave the card; otherwise a toast says why not.
  bool ensure_saved();
  // After a write: the stored body, the words written today, the new baseline, clean.
  void apply_written(const std::string& id, SavedText saved, const std::string& fingerprint,
                     const std::optional<std::string>& warning);
  // Leaves the card without writing anything; the card list is read again.
  void exit_editing();
  // The editor's whole text as it stands, neither trimmed nor canonical.
  std::string text_to_save() const;
  // text_to_save() with its stored form and the edit count, for a write made now.
  SavedText saved_text() const;
  // Puts the canonical form in the editor (one edit) and answers it.
  std::string normalize_editor_body();
  // Typed text reaches the disk 2 s after the first edit since a write last took the text, even
  // while the author types on without the debounce's pause; `taken` is the count that edit saw.
  void autosave_deadline(Generation taken);
  // A write took the editor's text: the bound starts again from the next edit.
  void note_text_taken();

  // The recovery journal. A change of the editor's text posts the changes made since the last
  // batch to the journal's keeper 100 ms later (the whole text only when the changes cannot be
  // followed); the keeper writes them on its own thread. A clean save takes the card's journal out
  // of a restart's way. A failure of the journal is told once, until it writes again; it never
  // holds up a save.
  void journal_text_changed();
  void post_to_journal();
  // One change of the editor's text, kept for the journal's next batch.
  void on_editor_edited(std::size_t at, std::size_t removed, const QString& inserted);
  void journal_saved_clean(const std::string& id);
  // Reads the active profile's journals of the open project: one whose text its card already
  // holds goes, the others wait in `recovery_offers` for the author's answer.
  void find_recovery_offers();
  // The author's answer to the first offer. Taking the journal writes it over the card only while
  // the card holds the text the offer showed; keeping both adds the journal's text as a new card
  // right after the card (where the card was, when it is gone). The journal goes once its text is
  // safe; a failure keeps it and says why.
  void answer_recovery(RecoveryAnswer answer);

  // The banner's actions.
  void retry_save();
  void conflict_take_disk();
  void conflict_keep_mine();
  // Keeps the editor's version as a new card right after this one and loads the disk version.
  void conflict_keep_both();
  void recover_missing_file();
  void discard_editing();
  void retry_reconcile();
  // The ways out when the project's folder is gone. Saving elsewhere asks for a folder and writes
  // the editor's text (what the journal holds) there as a new file named after the card, never over
  // a file already there; the editor then lets go of the card. Closing keeps the text in the
  // recovery journal, offered back when the project is opened again with its folder back, and
  // lets go of the card; it refuses while the journal does not hold the text.
  void save_elsewhere();
  void close_keeping_journal();
  // Puts the editor's text in the card's journal and waits until it is written: true when the
  // journal then holds exactly that text (or nothing is being edited), so leaving loses nothing.
  bool journal_holds_editor_text();
  // Writes the editor text now, dirty or not: the text written, or why not.
  std::variant<std::shared_ptr<const std::string>, SyncRefusal> sync_editor_to_disk(const std::string& id);
  // Writes unsaved text of a card that vanished into the recovery folder and empties the editor;
  // when that fails the text stays in the editor.
  void keep_recovery_copy(const std::string& title);

  // The words written today by the active profile, never below zero.
  std::uint64_t today_words() const;

  // What it shows over the window and what Escape closes of it.
  void add_to_window(Surfaces& window) override;
  // Code changed the editor's text: it is dirty, and saved and journalled as typing would be.
  void after_editor_edit() override;
  // The edited card is gone from the new list: unsaved text is kept as a recovery copy and the
  // editor is clean.
  void on_cards_replaced() override;
  // The recovery offers of the project left go; an unload leaves the editor's text where it is.
  void reset_for_project() override;
  // The offer of recovered words is a window-level dialog.
  bool shows_window_dialog() const override;
  // A rescan merged changes made outside into the open project (`manual`: the author's full
  // rescan; `list_replaced`: the card list changed): a clean editor whose card went is closed with
  // a notice, and the editor is brought in step with its card's file.
  void after_rescan(bool manual, bool list_replaced) override;
  // After an install: the card the open read goes into the editor (none: the editor is emptied),
  // then the journals of the project's cards are looked at for text a crash left unsaved.
  void after_install(const std::optional<std::string>& id, const std::string& text) override;
  // Whose words today are counted changes with who is signed in.
  void signed_in_changed() override;

  // How the debounce, the bound on unsaved text and the journal's batch wait: after `ms`, on the UI
  // thread. Tests put a manual clock here.
  std::function<void(int ms, std::function<void()> fire)> autosave_timer;

  // What the save tells the features above it, each listening from its own folder; that a write
  // changed a card's text on disk every feature learns as `Feature::card_text_written`.
  // A card's text was put into the editor. The export follows it.
  Listeners<> card_loaded;
  // The editor's text settled: a card was loaded into it (told here), its text was written (here),
  // a card was selected (the studio tells it) or deleted (the cards tell it). What is worked out
  // from that text is due again. The analysis follows it.
  Listeners<> text_settled;

 private:
  friend struct test_access::StateAccess;

  session::Session& session();
  const session::Session& session() const;
  // The projects folder is moving (a feature says so): nothing is written meanwhile.
  bool storage_moving() const;
  // The editor's text changed: it is dirty, a save is scheduled unless a conflict or a failed save
  // holds it, and the journal is due.
  void mark_edited();
  // The file card a save would write, or none when there is nothing to save.
  const Card* savable_card() const;
  // The editor's text for a write made now: without a copy where the journal follows the editor.
  TakenText take_text(const std::string& id);
  // Hands the write of `text` to the pool; `landed` is told how an asked save ended.
  void start_background_save(const std::string& id, TakenText text, SaveState before, SaveLanded landed);
  // Tells an asked save how it ended; a failed write is tried again later, as an autosave's is.
  void tell_asked(const SaveLanded& landed, SaveOutcome outcome);
  // The asked save waiting behind a write goes once none runs.
  void start_asked_waiting();
  SaveOutcome take_write_outcome(const std::string& id, SavedText saved,
                                 tessomar_common::Result<tessomar_project::ops::BodyWriteOutcome> outcome);
  void announce_save_trouble(SaveState before, SaveOutcome outcome);
  // A write that failed is tried again a moment later, and again while it fails: the folder made
  // writable again gets the text without waiting for the author's next key.
  void retry_failed_later();
  // A resolution action found no card being edited: the state is reset and the author told.
  bool conflict_card_gone();
  // Reads the card list again and loads the disk version of the edited card.
  void take_disk_version();
  // The keeper of the active profile's journals, started at its first use; none when the profile's
  // folder cannot be had.
  tessomar_workspace::journal::Keeper* journal_keeper();
  // The journal of a card of the open project.
  std::optional<tessomar_workspace::journal::CardRef> journal_ref(const std::string& id) const;
  void tell_journal_failure();
  // Whether the open project's folder is still there, noted after a save that failed or found the
  // card gone.
  void note_folder_gone();
  // The card's journal may be written now: the journal of the edited card, when the keeper can be
  // had and no offer of that journal waits for the author. A journal left under the card's old
  // name goes.
  std::optional<tessomar_workspace::journal::CardRef> journal_target();
  // The journal follows the editor from now on by the changes made after `base`, the text at
  // `revision`; none: it cannot, and whole texts are posted.
  void start_journal_chain(tessomar_workspace::journal::SharedText base, std::uint64_t revision);
  // Posts the changes waiting for the batch along the chain: false when the journal does not
  // follow the editor by its changes, and the whole text must be posted instead.
  bool post_journal_edits(const tessomar_workspace::journal::CardRef& card);
  // Where a save of the edited card can take its text without a copy of the editor's: the journal,
  // once the changes waiting are posted; none when it does not follow the editor.
  std::optional<TextFromJournal> text_from_journal(const std::string& id);
  // A clean editor leaving its card: the journal, which lacks nothing the card holds, goes.
  void drop_clean_journal();

  EditorState state_;
  // The last new card list dropped the edited card while its text was clean.
  bool gone_clean_ = false;
  std::array<QMetaObject::Connection, 3> subscriptions_;
};

}  // namespace tessomar_desktop::save
