// The recovery journal from the editor's side: a moment after a change the unsaved text is posted to
// the keeper, which writes it on a thread of its own, so the UI thread never waits for the disk; a
// clean save removes the card's journal. When a project opens, its journals that hold words their
// cards lack are offered back, and nothing is written until the author has chosen.

#include <filesystem>
#include <utility>

#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "project/body.h"
#include "workspace/profile.h"

namespace tessomar_desktop::save {

namespace {

namespace fs = std::filesystem;
namespace journal = tessomar_workspace::journal;
namespace utf8 = tessomar_common::utf8;
using tessomar_project::format::BodyRead;
using tessomar_project::ops::BodyWriteOutcome;

// Changes within this long after the first one of a batch go to the journal together.
constexpr int kJournalBatchMs = 100;

// The journals' folder of the active profile; none when the profile's folder cannot be had.
std::optional<fs::path> journal_folder() {
  auto dir = tessomar_workspace::profile::profile_dir_at(tessomar_common::root());
  if (!dir) return std::nullopt;
  return journal::folder_of(*dir);
}

bool same_text(std::string_view a, std::string_view b) {
  return utf8::trim_end(tessomar_project::canonical(std::string(a))) ==
         utf8::trim_end(tessomar_project::canonical(std::string(b)));
}

std::string stem_of(const std::string& rel) { return fs::path(rel).stem().string(); }

}  // namespace

journal::Keeper* Save::journal_keeper() {
  if (!state_.journal) {
    std::optional<fs::path> folder = journal_folder();
    if (!folder) return nullptr;
    state_.journal_folder = *folder;
    state_.journal = std::make_shared<journal::Keeper>(*folder);
  }
  return state_.journal.get();
}

std::optional<journal::CardRef> Save::journal_ref(const std::string& id) const {
  if (!session().project()) return std::nullopt;
  std::optional<std::string_view> rel = session().project()->node_rel_path(id);
  if (!rel) return std::nullopt;
  return journal::CardRef{session().state().project_path, std::string(*rel)};
}

void Save::journal_text_changed() {
  if (state_.journal_post_armed) return;
  state_.journal_post_armed = true;
  QPointer<App> self(&app());
  run_after(autosave_timer, kJournalBatchMs, [this, self] {
    if (self) post_to_journal();
  });
}

void Save::on_editor_edited(std::size_t at, std::size_t removed, const QString& inserted) {
  if (!state_.journal_by_edits) return;
  const TextInput* editor = app().editor();
  if (!editor->edits_exact() || editor->whole_texts() != state_.journal_whole_text) {
    start_journal_chain(nullptr, 0);
    return;
  }
  state_.journal_edits.push_back(journal::Edit{editor->edit_revision(), at, removed, inserted.toStdU16String()});
}

void Save::start_journal_chain(journal::SharedText base, std::uint64_t revision) {
  ++state_.journal_chain;
  state_.journal_whole_text = app().editor()->whole_texts();
  state_.journal_by_edits = base != nullptr && app().editor()->edits_exact();
  state_.journal_base = state_.journal_by_edits ? std::move(base) : nullptr;
  state_.journal_base_revision = revision;
  state_.journal_edits.clear();
}

std::optional<journal::CardRef> Save::journal_target() {
  if (!state_.editing_id) return std::nullopt;
  std::optional<journal::CardRef> ref = journal_ref(*state_.editing_id);
  if (!ref) return std::nullopt;
  // A journal still offered back is the author's to decide on: a new one would replace it.
  for (const RecoveryOffer& offer : state_.recovery_offers) {
    if (offer.found.card == *ref) return std::nullopt;
  }
  journal::Keeper* keeper = journal_keeper();
  if (keeper == nullptr) return std::nullopt;
  // A card renamed while it was written leaves its journal under the old name.
  if (state_.journal_posted && state_.journal_posted->first == *state_.editing_id &&
      state_.journal_posted->second != *ref) {
    keeper->clear(state_.journal_posted->second);
    state_.journal_posted.reset();
  }
  return ref;
}

bool Save::post_journal_edits(const journal::CardRef& card) {
  const TextInput* editor = app().editor();
  if (!state_.journal || !state_.journal_by_edits || !editor->edits_exact() ||
      editor->whole_texts() != state_.journal_whole_text) {
    start_journal_chain(nullptr, 0);
    return false;
  }
  if (!state_.journal->post_edits(card, state_.journal_chain, state_.journal_base, state_.journal_base_revision,
                                  std::exchange(state_.journal_edits, {}))) {
    start_journal_chain(nullptr, 0);
    return false;
  }
  // The keeper holds the start now.
  state_.journal_base.reset();
  state_.journal_posted = std::pair{*state_.editing_id, card};
  return true;
}

void Save::post_to_journal() {
  state_.journal_post_armed = false;
  if (!state_.dirty) return;
  std::optional<journal::CardRef> ref = journal_target();
  if (ref && !post_journal_edits(*ref)) {
    // The changes cannot make the text up (the keeper lost them, or the document cannot be
    // followed): the whole text is posted once, and the changes after it follow it.
    auto text = std::make_shared<const std::string>(text_to_save());
    start_journal_chain(text, app().editor()->edit_revision());
    if (!post_journal_edits(*ref)) {
      state_.journal->post(*ref, *text);
      state_.journal_posted = std::pair{*state_.editing_id, *ref};
    }
  }
  tell_journal_failure();
}

std::optional<TextFromJournal> Save::text_from_journal(const std::string& id) {
  if (state_.editing_id != id) return std::nullopt;
  std::optional<journal::CardRef> ref = journal_target();
  if (!ref || !post_journal_edits(*ref)) return std::nullopt;
  const TextInput* editor = app().editor();
  return TextFromJournal{state_.journal, *ref, state_.journal_chain, editor->edit_revision(), editor->units()};
}

void Save::journal_saved_clean(const std::string& id) {
  if (!state_.journal) return;
  std::optional<journal::CardRef> ref = journal_ref(id);
  // A journal that follows the card by its changes goes with the keeper still following the card:
  // the next key starts the journal again from the text the keeper makes up on its own thread, not
  // from a whole text taken here.
  if (ref && state_.editing_id == id && state_.journal_posted && state_.journal_posted->second == *ref &&
      state_.journal_base == nullptr && post_journal_edits(*ref)) {
    state_.journal->post_saved(*ref, state_.journal_chain, app().editor()->edit_revision());
    tell_journal_failure();
    return;
  }
  if (ref) state_.journal->clear(*ref);
  if (state_.journal_posted && state_.journal_posted->first == id) {
    state_.journal->clear(state_.journal_posted->second);
    state_.journal_posted.reset();
  }
  tell_journal_failure();
}

void Save::drop_clean_journal() {
  if (state_.dirty || !state_.journal || !state_.journal_posted) return;
  state_.journal->clear(state_.journal_posted->second);
  state_.journal_posted.reset();
}

void Save::tell_journal_failure() {
  const bool failing = state_.journal == nullptr || state_.journal->failure().has_value();
  if (!failing) {
    state_.journal_failure_told = false;
    return;
  }
  if (state_.journal_failure_told) return;
  state_.journal_failure_told = true;
  app().flash_err(i18n::tr("toast.journal_failed"));
}

void Save::find_recovery_offers() {
  state_.recovery_offers.clear();
  if (!session().project()) return;
  std::optional<fs::path> folder = journal_folder();
  if (!folder) return;
  if (state_.journal && state_.journal_folder != *folder) {
    // Another profile is active: its keeper writes what it still holds and stops.
    state_.journal.reset();
    state_.journal_posted.reset();
    start_journal_chain(nullptr, 0);
  }
  // Journals are found only after a crash, and each is one card's text: reading them here, before
  // the author can type into a card whose journal is still to be offered, is what keeps a new
  // journal from replacing one nobody has seen.
  for (journal::Found& found : journal::list(*folder)) {
    if (found.card.project != session().state().project_path) continue;
    RecoveryOffer offer;
    offer.title = stem_of(found.card.card);
    for (const Card& c : session().state().list) {
      if (c.kind != tessomar_project::NodeKind::file) continue;
      std::optional<std::string_view> rel = session().project()->node_rel_path(c.id);
      if (!rel || *rel != found.card.card) continue;
      offer.card_id = c.id;
      offer.title = c.title;
      break;
    }
    bool stale = false;
    if (offer.card_id) {
      auto read = session().project()->read_body_for_edit(*offer.card_id);
      if (read) {
        if (auto* text = std::get_if<BodyRead::Text>(&read->v)) offer.card_text = std::move(text->text);
      }
      // A card with the same text lacks nothing. Whether the card's file was changed after the
      // journal's last text tells nothing sure: a write that took the text before the journal's
      // last post can end after it. So every journal with other words is offered.
      stale = offer.card_text && same_text(*offer.card_text, found.text);
      if (!offer.card_text && !stale) offer.card_id.reset();  // unreadable: the journal stays, nothing is offered
    }
    if (stale) {
      if (journal::Keeper* keeper = journal_keeper()) keeper->clear(found.card);
      continue;
    }
    if (offer.card_id || !fs::exists(fs::symlink_status(session().project()->root() / found.card.card))) {
      offer.found = std::move(found);
      state_.recovery_offers.push_back(std::move(offer));
    }
  }
  app().notify();
}

bool Save::shows_window_dialog() const { return !state_.recovery_offers.empty(); }

void Save::answer_recovery(RecoveryAnswer answer) {
  if (state_.recovery_offers.empty() || !session().project()) return;
  RecoveryOffer offer = std::move(state_.recovery_offers.front());
  state_.recovery_offers.erase(state_.recovery_offers.begin());
  app().notify();
  auto discard = [&] {
    if (journal::Keeper* keeper = journal_keeper()) keeper->clear(offer.found.card);
  };
  const std::string& text = offer.found.text;
  if (answer == RecoveryAnswer::keep_card) {
    discard();
    app().flash(i18n::trf("toast.recovery_kept_card", {{"title", offer.title}}));
    return;
  }
  if (answer == RecoveryAnswer::take_journal && offer.card_id && offer.card_text) {
    settle_background_save();
    const std::string id = *offer.card_id;
    // The card may be replaced only while it holds the text the dialog showed.
    auto outcome = session().project()->set_body_checked(id, text, tessomar_common::fingerprint_text(*offer.card_text));
    if (!outcome || !std::holds_alternative<BodyWriteOutcome::Written>(outcome->v)) {
      const std::string why = outcome ? std::string(i18n::tr("toast.recovery_card_changed"))
                                      : i18n::error_text(outcome.error(), offer.found.card.card);
      app().flash_err(i18n::trf("toast.recovery_failed", {{"e", why}}));
      return;
    }
    discard();
    session().reload_with_cards(session().project()->list_cards(tessomar_project::Project::Bodies::skip));
    if (state_.editing_id == id) load(id, tessomar_project::canonical(text));
    app().tell(&Feature::card_text_written);
    app().flash(i18n::trf("toast.recovery_taken", {{"title", offer.title}}));
    return;
  }
  // Both, or the recovered text of a card that is gone: it becomes a card of its own, beside the
  // card when there is one, else where the card was.
  const std::string title = offer.card_id ? i18n::trf("recovery.copy_title", {{"title", offer.title}}) : offer.title;
  tessomar_common::Result<std::string> made = tessomar_common::Error::msg("");
  if (offer.card_id) {
    const Card* beside = session().card(*offer.card_id);
    made = session().project()->add_card_after(*offer.card_id, title, text, false, beside ? beside->format : "md");
  } else {
    std::optional<std::string> parent;
    const std::string folder = fs::path(offer.found.card.card).parent_path().string();
    for (const Card& c : session().state().list) {
      if (c.kind != tessomar_project::NodeKind::folder) continue;
      if (session().project()->node_rel_path(c.id) == std::optional<std::string_view>(folder)) parent = c.id;
    }
    std::string format = fs::path(offer.found.card.card).extension().string();
    if (!format.empty()) format.erase(0, 1);
    made = session().project()->add_card_fmt(parent, title, text, false, format.empty() ? "md" : format);
  }
  if (!made) {
    app().flash_err(i18n::trf("toast.recovery_failed", {{"e", i18n::error_text(made.error())}}));
    return;
  }
  discard();
  session().reload_with_cards(session().project()->list_cards(tessomar_project::Project::Bodies::skip));
  app().tell(&Feature::card_text_written);
  app().flash(i18n::trf("toast.recovery_kept_both", {{"title", title}}));
}

}  // namespace tessomar_desktop::save
