#pragma once
// The card in the editor and its way to disk: the fingerprint its text was read with, whether it
// changed since, the save state, an open conflict with the disk, and the autosave's write that may
// be running in the background.

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/fs.h"
#include "common/result.h"
#include "common/shared_text.h"
#include "desktop/app/app_types.h"
#include "project/body.h"
#include "project/body_write.h"
#include "project/leaf_record.h"
#include "workspace/journal.h"

namespace tessomar_desktop {

// A caret position remembered per card.
struct CaretPos {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// What one save attempt came to.
enum class SaveOutcome : std::uint8_t { written = 0, nothing_to_do = 1, failed = 2, changed_on_disk = 3, deleted_on_disk = 4 };

// Why an immediate write did not happen: a finished text in the interface language, for the caller
// to show as an error toast before it gives up.
struct SyncRefusal {
  std::string message;
};

// A text on its way to a card file: as the editor held it, in the stored form, and the editor's
// edit count when it was read, which tells whether the author typed on while it was written. The
// text is shared so the words-written count can read it on the pool without a copy.
struct SavedText {
  std::shared_ptr<const std::string> text;
  // The stored form; the same storage as `text` when the text is in that form already (a long
  // card is then not held twice).
  tessomar_common::SharedText canonical;
  Generation edits = 0;
  // The length of `text` without its trailing white space in UTF-16 units, measured where the text
  // was made, so the UI thread tells a text typed on from the one written without a copy.
  std::size_t trimmed_units = 0;
};

// Where a save running on the pool takes its text when the journal follows the editor by its
// changes: the keeper makes up the text at `revision` from them, and it must come to `units`
// UTF-16 units, the editor's length when the save began.
struct TextFromJournal {
  std::shared_ptr<tessomar_workspace::journal::Keeper> keeper;
  tessomar_workspace::journal::CardRef card;
  std::uint64_t chain = 0;
  std::uint64_t revision = 0;
  std::size_t units = 0;
};

// What a save the author asked for came to, told once it is over: none when the text is on disk,
// else why not, in the window's language, with what to do about it.
using SaveLanded = std::function<void(std::optional<SyncRefusal>)>;

// The editor's text as a save takes it on the UI thread: where the pool makes it up from the
// journal's changes, or, when the journal does not follow the editor, a copy of its characters.
struct TakenText {
  // A clean editor holds its card's listed text: that text, shared, without a copy or a journal.
  std::shared_ptr<const std::string> listed;
  std::optional<TextFromJournal> from_journal;
  QString snapshot;
  // The editor's edit count when the text was taken.
  Generation edits = 0;
};

// A save the author asked for while another write ran: it goes once that one is taken in, with
// the text as it was when asked.
struct AskedSave {
  std::string card_id;
  TakenText text;
  Generation open_generation = 0;
  SaveLanded landed;
};

// One write handed to the thread pool, the autosave's or one the author asked for. The pool thread
// fills `outcome` once; the UI thread either waits for it (a save that must finish before the
// author leaves) or takes it when the finished write is delivered, whichever comes first.
struct BackgroundSave {
  std::string card_id;
  // The editor's text as taken on the UI thread, or where the pool takes it from; the pool turns
  // it into `saved`.
  QString snapshot;
  std::shared_ptr<const std::string> listed;
  std::optional<TextFromJournal> from_journal;
  // The journal could not make the text up: nothing was written, and the save goes again with a
  // copy of the editor's text.
  bool text_lost = false;
  // The file as the write left it.
  std::optional<tessomar_common::FileStamp> stamp;
  SavedText saved;
  std::string rel;
  Generation open_generation = 0;
  SaveState state_before = SaveState::clean;
  std::mutex mutex;
  std::condition_variable done;
  std::optional<tessomar_common::Result<tessomar_project::ops::BodyWriteOutcome>> outcome;
  // The record's side of the write, reconciled and written on the pool as well; none when the
  // project cannot take it there, and the written file is then read back on the pool (`scan`) and
  // rescanned on the UI thread.
  std::shared_ptr<tessomar_project::LeafRecord> record;
  std::optional<tessomar_project::format::LeafScan> scan;
  // A save the author asked for is told how it ended; an autosave has none.
  SaveLanded landed;
};

// The author's answer to a recovered text: the card takes it, the card stays as it is and the
// journal goes, or the text becomes a card of its own beside the card.
enum class RecoveryAnswer : std::uint8_t { take_journal, keep_card, keep_both };

// A card's journal that holds words its file lacks, as found when the project opened.
struct RecoveryOffer {
  tessomar_workspace::journal::Found found;
  // The card it belongs to, and the text of its file; none when the card is gone.
  std::optional<std::string> card_id;
  std::optional<std::string> card_text;
  std::string title;
};

struct EditorState {
  std::optional<std::string> editing_id;
  // The SHA-256 of the card file the editor text was read from; a save is refused when the file
  // no longer has it.
  std::optional<std::string> baseline_sha;
  std::optional<std::string> conflict_disk_text;
  // Why the last save failed (state failed), or that the text is saved but the project's record
  // was not refreshed (state clean).
  std::optional<std::string> save_note;
  bool dirty = false;
  bool loading = false;
  // The project's folder was not there when the last save failed or found the card gone (a drive
  // pulled out, the folder moved): no write into it can succeed, so the banner offers the ways that
  // can. Told once, when it is found.
  bool folder_gone = false;
  bool folder_gone_told = false;
  SaveState save_state = SaveState::clean;
  // Bumped by every change, so only the last change's debounce timer saves.
  Generation autosave_generation = 0;
  // Bumped by every edit of the editor's text.
  Generation edits = 0;
  // Typed text reaches the disk within a bound even while the author never pauses: the first edit
  // after a write took the text arms a deadline, which any later write makes lapse (`taken` is
  // bumped whenever a write takes the text). A deadline that passed while a write ran has the text
  // left after it written at once.
  Generation taken = 0;
  bool deadline_armed = false;
  // A retry of a failed write is scheduled.
  bool failed_retry_armed = false;
  bool deadline_passed = false;
  // The recovery journal of the edited card: unsaved text is posted to the keeper a moment after
  // each change (one post per batch of changes), and the journal goes once the card is saved clean.
  // Its failure is told once, until the journal writes again.
  std::shared_ptr<tessomar_workspace::journal::Keeper> journal;
  std::filesystem::path journal_folder;
  // The card whose text was posted last (its id and its journal), so a rename leaves no journal
  // under the old name.
  std::optional<std::pair<std::string, tessomar_workspace::journal::CardRef>> journal_posted;
  bool journal_post_armed = false;
  bool journal_failure_told = false;
  // The journal follows the editor's text by its changes, along a chain that starts from the text
  // a load put in (or, after a whole text had to be posted, from that text at its revision). The
  // start is handed to the keeper by the chain's first post and not kept here after; the changes
  // wait here for the batch. Off (`journal_by_edits` false) the whole text is posted instead.
  std::uint64_t journal_chain = 0;
  tessomar_workspace::journal::SharedText journal_base;
  std::uint64_t journal_base_revision = 0;
  // The editor's count of whole texts the chain follows on from: another text put in ends it.
  std::uint64_t journal_whole_text = 0;
  std::vector<tessomar_workspace::journal::Edit> journal_edits;
  bool journal_by_edits = false;
  // The card file as the application's own last write left it, and the fingerprint it wrote: the
  // rescan that write raises knows it again without reading it back.
  struct OwnWrite {
    std::string id;
    std::string fingerprint;
    tessomar_common::FileStamp stamp;
  };
  std::optional<OwnWrite> own_write;
  // Journals of the open project that hold text its cards lack, offered back one at a time.
  std::vector<RecoveryOffer> recovery_offers;
  // The length in UTF-16 units of the edited card's listed text without trailing white space, as
  // measured at a revision of the card list; the text's place and size are checked too, in case
  // the text changed without the revision.
  struct ListedLength {
    std::string id;
    Generation revision = 0;
    const char* text_at = nullptr;
    std::size_t bytes = 0;
    std::size_t units = 0;
  };
  ListedLength listed_length;
  // The write running in the background, the autosave's or one the author asked for; none when no
  // write is under way. At most one asked save waits behind it, the newest.
  std::shared_ptr<BackgroundSave> in_flight;
  std::optional<AskedSave> asked_waiting;
  std::optional<ScrollPosition> scroll_restore;
  // (project root as text, card id) → caret.
  std::map<std::pair<std::string, std::string>, CaretPos> card_marks;
};

}  // namespace tessomar_desktop
