// The one toast of the window and the undo offer it carries.

#include <QPointer>
#include <QTimer>

#include "desktop/app/app.h"
#include "desktop/session/session.h"
#include "desktop/shell/clipboard.h"
#include "desktop/i18n/i18n.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

// Every "**" goes, left to right without overlap: "***" leaves one "*".
std::string without_bold_markers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

void App::flash(std::string_view text) {
  // Every new toast drops the earlier undo offer, so an offer has to be set after the flash that
  // announces it.
  toast.undo_offer.reset();
  toast.is_error = false;
  flash_inner(text, 2);
}

void App::flash_err(std::string_view text) {
  toast.undo_offer.reset();
  toast.is_error = true;
  // Errors stay 12 s, plain messages 2 s.
  flash_inner(text, 12);
}

void App::flash_outcome(std::string_view text, bool is_error) {
  toast.undo_offer.reset();
  toast.is_error = is_error;
  flash_inner(text, is_error ? 12 : 2);
}

void App::flash_inner(std::string_view text, int seconds) {
  toast.text = without_bold_markers(text);
  toast.copy_failed = false;
  toast.generation += 1;
  // Ties the timer to this toast. If toast 5 appears at 0 s and toast 6 at 1 s, the timer firing
  // at 2 s finds 6 instead of 5 and leaves the newer text alone.
  const Generation gen = toast.generation;
  // A replaced `toast_timer` may fire after `App` is gone; the guarded pointer then reads null.
  QPointer<App> self(this);
  auto expire = [self, gen] {
    if (!self || self->toast.generation != gen) return;
    self->toast.text.reset();
    self->toast.undo_offer.reset();
    self->toast.is_error = false;
    self->notify();
  };
  if (toast_timer) {
    toast_timer(seconds, std::move(expire));
  } else {
    QTimer::singleShot(std::chrono::seconds(seconds), this, std::move(expire));
  }
  notify();
}

void App::dismiss_toast() {
  toast.text.reset();
  toast.is_error = false;
  toast.copy_failed = false;
  toast.undo_offer.reset();
  // Makes the timer still running for this toast a no-op.
  toast.generation += 1;
  notify();
}

void App::do_undo() {
  // Taken out before anything else, so a second press finds no offer and cannot undo twice.
  std::optional<UndoKind> offer = std::exchange(toast.undo_offer, std::nullopt);
  if (!offer) return;
  if (!session().project()) {
    // The trash entry belonged to the project that is no longer open, so it is forgotten with the
    // offer.
    if (std::holds_alternative<DeletionUndo>(*offer)) cards.last_trashed.reset();
    return;
  }
  if (std::holds_alternative<DeletionUndo>(*offer)) {
    std::optional<std::string> entry = std::exchange(cards.last_trashed, std::nullopt);
    if (!entry) return;
    auto restored = session().project()->trash_restore(*entry);
    if (restored) {
      session().reload();
      refresh_trash();
      studio().select(restored->first);
      // `second` tells whether the card returned to its place; otherwise the message says it went
      // to the root.
      flash(i18n::tr(restored->second ? "toast.delete_undone" : "toast.restored_to_root"));
    } else if (restored.error().landed()) {
      // The card is back although an error was reported, so the view is refreshed as after a
      // success, but the error is shown.
      session().reload();
      refresh_trash();
      flash_err(i18n::trf("toast.restored_but_not_recorded", {{"e", restored.error().to_string()}}));
    } else {
      flash_err(i18n::tr("toast.undo_delete_failed"));
    }
    return;
  }
  if (const auto* order = std::get_if<OrderUndo>(&*offer)) {
    auto done = session().project()->set_order(order->parent, order->former_order);
    // Reloads before looking at the result, so that after a failure too the window shows the order
    // the project really has.
    session().reload();
    if (!done) {
      flash_err(i18n::trf("toast.undo_failed_reconciled", {{"e", done.error().to_string()}}));
    } else {
      flash(i18n::tr("toast.order_undone"));
    }
    return;
  }
  // The kinds handled above have returned, so this must be a move; a further `UndoKind` needs its
  // own branch before this line, or `std::get` throws.
  const MoveUndo& move = std::get<MoveUndo>(*offer);
  tessomar_common::Status outcome;
  const Card* anchor = move.former_anchor ? session().card(*move.former_anchor) : nullptr;
  // The anchor is the sibling the card stood after, and counts only while it is still in the
  // former folder. With A, B, C and B moved away, the anchor is A, and undoing places B after A
  // again.
  if (anchor && anchor->parent == move.former_parent) {
    outcome = session().project()->move_to_anchor(move.card_id, *move.former_anchor, true);
  } else {
    outcome = session().project()->reparent(move.card_id, move.former_parent);
    if (outcome) {
      // Back in the former folder but at its end: put it first, where a missing anchor says it was.
      for (const Card& c : session().project()->list_cards()) {
        if (c.parent == move.former_parent && c.id != move.card_id) {
          // Here false means before: with A moved out of A, B, C, `reparent` gives B, C, A, and
          // placing A before B restores the order. A card whose anchor has left the folder also
          // ends up first.
          outcome = session().project()->move_to_anchor(move.card_id, c.id, false);
          break;
        }
      }
    }
  }
  // Needed on failure too: `reparent` may have succeeded before the second step failed.
  session().reload();
  if (!outcome) {
    flash_err(i18n::trf("toast.undo_failed_reconciled", {{"e", outcome.error().to_string()}}));
  } else {
    flash(i18n::tr("toast.move_undone"));
  }
}

void App::copy_toast() {
  if (!toast.text) return;
  if (copy_text_checked(*toast.text) == CopyOutcome::Copied) {
    // Dismissed first, then a fresh toast confirms the copy.
    dismiss_toast();
    flash(i18n::tr("toast.error_copied"));
    return;
  }
  // The toast keeps its text and its generation, so it still expires at its original time.
  toast.copy_failed = true;
  notify();
}

// For text that need not be in a toast: either outcome replaces the toast shown, a failed copy as
// an error.
void App::copy_error_text(const std::string& text) {
  if (copy_text_checked(text) == CopyOutcome::Copied) {
    flash_outcome(i18n::tr("toast.error_copied"), false);
  } else {
    flash_outcome(i18n::tr("toast.copy_failed"), true);
  }
}

}  // namespace tessomar_desktop
