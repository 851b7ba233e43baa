// The quick-write window's state and the filing of its notes into the field-notes book.

#include <QTimer>

#include <utility>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keys.h"
#include "desktop/library/library.h"
#include "desktop/save/stats.h"
#include "desktop/session/session.h"
#include "desktop/tray/field_notes.h"
#include "desktop/tray/texts.h"
#include "desktop/tray/tray.h"
#include "workspace/corpus.h"
#include "workspace/journal.h"
#include "workspace/location.h"
#include "workspace/profile.h"

namespace tessomar_desktop::tray {

namespace {

std::string failed_text(const tessomar_common::Error& error) {
  return i18n::trf("toast.quicknote_failed", {{"e", i18n::error_text(error)}});
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return tessomar_common::same_components(tessomar_common::canon_path(a), tessomar_common::canon_path(b));
}

namespace journal = tessomar_workspace::journal;

// The quick-write window's notes have a journal of their own, in a folder of their own, so the
// cards' recovery never meets them: one entry holds every note not filed yet.
const journal::CardRef kDraftRef{"", "quick-note"};

std::optional<std::filesystem::path> draft_folder() {
  auto dir = tessomar_workspace::profile::profile_dir_at(tessomar_common::root());
  if (!dir) return std::nullopt;
  return *dir / "quick-note";
}

void join_note(std::string& out, const std::string& note) {
  if (tessomar_common::utf8::is_blank(note)) return;
  if (!out.empty()) out += "\n\n";
  out += note;
}

// A note filed into a book that is not open, and whether the library took the book's record.
struct FiledAway {
  Fallible<void> filed;
  tessomar_common::Status registered;
};

}  // namespace

void Tray::open_quick_note(const std::string& activation_token) {
  QuickNoteState& quick = state_.quick;
  quick.activation_token = activation_token;
  // A window whose note was handed over takes no more text: the next note gets a window of its own.
  if (quick.open && !quick.saving && !quick.closing) {
    quick.raise_count += 1;
    app().notify();
    return;
  }
  quick.generation += 1;
  quick.open = true;
  quick.status.reset();
  quick.status_error = false;
  quick.saving = false;
  quick.closing = false;
  quick.start_text = std::exchange(quick.kept, {});
  quick.draft = quick.start_text;
  quick.raise_count += 1;
  app().notify();
}

void Tray::close_quick_note() {
  if (!state_.quick.open) return;
  app().keys().drop_held_keys();
  state_.quick.open = false;
  // Esc and the close button put the note away on purpose; a note handed to filing stays journaled
  // until the filing has answered.
  state_.quick.draft.clear();
  journal_unfiled();
  app().notify();
}

void Tray::quick_note_typed(std::uint64_t window, const std::string& text) {
  QuickNoteState& quick = state_.quick;
  if (!quick.open || window != quick.generation || quick.saving || quick.closing) return;
  quick.draft = text;
  journal_unfiled();
}

journal::Keeper* Tray::draft_keeper() {
  std::optional<std::filesystem::path> folder = draft_folder();
  if (!folder) return nullptr;
  if (!draft_ || draft_folder_ != *folder) {
    // Another profile is active: the old keeper writes what it still holds and stops.
    draft_.reset();
    draft_ = std::make_unique<journal::Keeper>(*folder);
    draft_folder_ = *folder;
  }
  return draft_.get();
}

void Tray::journal_unfiled() {
  QuickNoteState& quick = state_.quick;
  if (quick.journal_sealed) return;
  std::string unfiled;
  for (const QuickNoteState::Handed& handed : quick.filing) join_note(unfiled, handed.text);
  join_note(unfiled, quick.kept);
  if (quick.open && !quick.saving && !quick.closing) join_note(unfiled, quick.draft);
  if (unfiled == quick.journaled) return;
  journal::Keeper* keeper = draft_keeper();
  if (keeper == nullptr) return;
  if (unfiled.empty()) {
    keeper->clear(kDraftRef);
  } else {
    keeper->post(kDraftRef, unfiled);
  }
  quick.journaled = std::move(unfiled);
}

void Tray::read_unfiled() {
  std::optional<std::filesystem::path> folder = draft_folder();
  if (!folder) return;
  for (journal::Found& found : journal::list(*folder)) {
    if (found.card != kDraftRef || tessomar_common::utf8::is_blank(found.text)) continue;
    QuickNoteState& quick = state_.quick;
    std::string kept = std::move(found.text);
    join_note(kept, quick.kept);
    quick.kept = std::move(kept);
    quick.offer_kept = true;
    journal_unfiled();
  }
  offer_kept_note();
}

void Tray::offer_kept_note() {
  QuickNoteState& quick = state_.quick;
  if (!quick.offer_kept || !app().account().state().signed_in) return;
  quick.offer_kept = false;
  if (quick.kept.empty()) return;
  if (quick.open && !quick.saving && !quick.closing) {
    // The open window's note comes after the kept one, as the kept notes are joined.
    std::string text = std::exchange(quick.kept, {});
    join_note(text, quick.draft);
    quick.draft = text;
    quick.start_text = std::move(text);
    // A new window number makes the view take the joined text.
    quick.generation += 1;
  } else {
    open_quick_note();
  }
  show_status(std::string(i18n::tr("quicknote.recovered")), false);
}

bool Tray::hold_quit_for_note() {
  QuickNoteState& quick = state_.quick;
  // The session's end kept the notes for the next start; the windows its quit closes file none, or
  // a note would be both filed and offered back.
  if (quick.journal_sealed) return false;
  journal_unfiled();
  bool hold = false;
  if (!quick.quit_filing_tried) {
    quick.quit_filing_tried = true;
    if (quick.open && !quick.saving && !quick.closing && !tessomar_common::utf8::is_blank(quick.draft)) {
      submit_quick_note(quick.generation, quick.draft);
    }
    hold = !quick.filing.empty();
    quick.quit_after_filing = hold;
  }
  // Whatever the filing does, the notes not filed yet are on the disk before the quit goes on.
  if (!hold) keep_unfiled_for_end(false);
  return hold;
}

void Tray::keep_unfiled_for_end(bool last) {
  journal_unfiled();
  if (draft_) draft_->flush();
  if (last) state_.quick.journal_sealed = true;
}

void Tray::show_status(std::string text, bool error) {
  state_.quick.status = std::move(text);
  state_.quick.status_error = error;
  app().notify();
}

void Tray::submit_quick_note(std::uint64_t window, const std::string& text) {
  QuickNoteState& quick = state_.quick;
  if (!quick.open || window != quick.generation || quick.saving || quick.closing) return;
  if (tessomar_common::utf8::is_blank(text)) {
    show_status(std::string(i18n::tr("toast.quicknote_blank")), true);
    return;
  }
  QuickNoteOutcome outcome = land_quick_note(text, window);
  if (std::holds_alternative<Saved>(outcome)) {
    quick.closing = true;
    show_status(std::string(i18n::tr("toast.quicknote_saved")), false);
    close_later();
  } else if (std::holds_alternative<Pending>(outcome)) {
    quick.saving = true;
    show_status(std::string(i18n::tr("quicknote.saving")), false);
  } else {
    show_status(std::get<std::string>(std::move(outcome)), true);
  }
  journal_unfiled();
}

QuickNoteOutcome Tray::land_quick_note(const std::string& text, std::uint64_t window) {
  if (!app().account().state().signed_in) return std::string(i18n::tr("toast.quicknote_login_required"));
  if (app().library().projects_folder_moving()) return std::string(i18n::tr("toast.migrating_storage"));
  if (tessomar_common::utf8::is_blank(text)) return std::string(i18n::tr("toast.quicknote_blank"));
  // The folder keeps the Chinese name in either language; a book made now takes the title in the
  // language of the window.
  const std::filesystem::path book =
      tessomar_workspace::location::projects_dir() /
      tessomar_common::pkg_dir_name(i18n::find(i18n::table_tray, "fieldnotes.title")->zh);
  const stats::LocalDate date = stats::local_today();
  const std::string day = field_notes::day_text(date.year, date.month, date.day);

  // Notes handed over earlier are filed first, in the order they came.
  const bool idle = state_.quick.filing.empty();
  Project* open = app().session().project();
  const bool book_open = open != nullptr && same_folder(open->root(), book);
  if (idle && book_open) {
    if (tessomar_common::Status added = field_notes::append_note(*open, day, text); !added.ok()) {
      return failed_text(added.error());
    }
    stats::record_delta_on(date, "", text);
    app().session().reload_with_cards(open->list_cards(tessomar_project::Project::Bodies::skip));
    app().library().refresh();
    app().notify();
    return Saved{};
  }
  const std::optional<std::string>& importing = app().library().state().lifecycle.import_target;
  if (!book_open && importing && same_folder(*importing, book)) return std::string(i18n::tr("toast.import_in_progress"));
  state_.quick.filing.push_back({window, text, book, std::string(i18n::tr("fieldnotes.title")), date, day});
  if (idle) file_handed();
  return Pending{};
}

void Tray::file_handed() {
  std::deque<QuickNoteState::Handed>& filing = state_.quick.filing;
  while (!filing.empty()) {
    const QuickNoteState::Handed& next = filing.front();
    // The book may have become the open project meanwhile: it is written through that project then.
    if (Project* open = app().session().project(); open != nullptr && same_folder(open->root(), next.book)) {
      QuickNoteState::Handed done = std::move(filing.front());
      filing.pop_front();
      Fallible<void> filed;
      if (tessomar_common::Status added = field_notes::append_note(*open, done.day, done.text); !added.ok()) {
        filed = Failure::of(FailureKind::not_written, failed_text(added.error()));
      } else {
        stats::record_delta_on(done.date, "", done.text);
        app().session().reload_with_cards(open->list_cards(tessomar_project::Project::Bodies::skip));
        app().library().refresh();
      }
      report(done.window, done.text, std::move(filed));
      app().notify();
      continue;
    }
    app().run_in_background(
        [next]() -> FiledAway {
          if (tessomar_common::Status filed = field_notes::file_into_book(next.book, next.title, next.day, next.text);
              !filed.ok()) {
            return {Failure::of(FailureKind::not_written, failed_text(filed.error())), {}};
          }
          // The note is filed whether or not the library learns of the book now.
          tessomar_common::Status registered = tessomar_workspace::corpus_register(next.book);
          stats::record_delta_on(next.date, "", next.text);
          return {{}, std::move(registered)};
        },
        [this](App& a, FiledAway outcome) {
          QuickNoteState::Handed done = std::move(state_.quick.filing.front());
          state_.quick.filing.pop_front();
          if (outcome.filed) a.library().refresh();
          report(done.window, done.text, std::move(outcome.filed));
          if (!outcome.registered) {
            a.flash_err(
                i18n::trf("toast.library_register_failed", {{"e", i18n::error_text(outcome.registered.error())}}));
          }
          file_handed();
          a.notify();
        });
    return;
  }
}

void Tray::report(std::uint64_t window, const std::string& note, Fallible<void> filed) {
  settle_report(window, note, std::move(filed));
  journal_unfiled();
  // A quit waited for the notes handed to filing: it goes on once the last has answered.
  if (state_.quick.quit_after_filing && state_.quick.filing.empty()) {
    state_.quick.quit_after_filing = false;
    if (quit) quit();
  }
}

void Tray::settle_report(std::uint64_t window, const std::string& note, Fallible<void> filed) {
  QuickNoteState& quick = state_.quick;
  if (window != quick.generation || !quick.open) {
    // The note's window is gone: a failure shows in the main window, and the next quick-write
    // window starts with the note (after any other note kept so).
    if (!filed) {
      app().flash_err(filed.error().message);
      quick.kept = quick.kept.empty() ? note : quick.kept + "\n\n" + note;
    }
    if (window == quick.generation) quick.saving = false;
    return;
  }
  quick.saving = false;
  if (!filed) {
    show_status(std::move(filed).error().message, true);
    return;
  }
  quick.closing = true;
  show_status(std::string(i18n::tr("toast.quicknote_saved")), false);
  close_later();
}

void Tray::close_later() {
  const std::uint64_t window = state_.quick.generation;
  auto fire = [this, window] {
    if (state_.quick.generation == window) close_quick_note();
  };
  if (close_timer) {
    close_timer(kQuickCloseMs, std::move(fire));
  } else {
    QTimer::singleShot(kQuickCloseMs, &app(), std::move(fire));
  }
}

}  // namespace tessomar_desktop::tray
