// Deleting nodes into the project's card trash, the card trash as the window lists it, restoring a
// deleted card, and the small node actions beside them (copying a path).

#include <algorithm>
#include <set>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/frame/frame.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/node_action.h"
#include "desktop/cards/reload_after_edit.h"
#include "desktop/cards/trash_pages.h"
#include "desktop/cards/undo.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/app/clipboard.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

using cards::Cards;

namespace {

namespace fs = std::filesystem;

// The last page that still shows an entry of a list of `count` (page 0 for an empty list).
std::uint64_t held_page(std::uint64_t page, std::size_t count) { return std::min(page, cards::trash_last_page(count)); }

}  // namespace

// Asks the project itself, not the copy in state_.trash.cards, which is only as recent as the last
// refresh_trash(). Without a project the set is empty.
std::set<std::string> Cards::trash_entries() const {
  std::set<std::string> names;
  if (!app().session().project()) return names;
  for (const TrashedCard& item : app().session().project()->trash_list()) names.insert(item.entry);
  return names;
}

// Finds what a deletion added by comparing two listings: the first entry that `before` lacks. With
// `before` holding a and b, a list of a, c, b gives c. `before` must therefore be taken ahead of
// the deletion; if nothing new is listed, the result is none.
std::optional<std::string> Cards::trash_entry_since(const std::set<std::string>& before) const {
  if (!app().session().project()) return std::nullopt;
  for (const TrashedCard& item : app().session().project()->trash_list()) {
    if (!before.count(item.entry)) return item.entry;
  }
  return std::nullopt;
}

// The page is lowered along with a shrinking list: page 1 of 6 entries becomes page 0 once 5 are
// left, so the view does not stay on a page without rows.
void Cards::refresh_trash() {
  state_.trash.cards = app().session().project() ? app().session().project()->trash_list() : std::vector<TrashedCard>{};
  state_.trash.cards_page = held_page(state_.trash.cards_page, state_.trash.cards.size());
  changed();
}

void Cards::goto_trash_card_page(std::uint64_t page) {
  // Clamping comes before the comparison, so asking for a page past the end while on the last one
  // changes nothing and skips changed().
  const std::uint64_t target = held_page(page, state_.trash.cards.size());
  if (target == state_.trash.cards_page) return;
  state_.trash.cards_page = target;
  changed();
}

void Cards::delete_node(const std::string& id) {
  // Unsaved text is written before the node moves; if that fails, the deletion is called off.
  if (!app().save().ensure_saved()) return;
  std::string note;
  if (const Card* node = app().session().card(id); node && node->kind == tessomar_project::NodeKind::folder) {
    // Counted while the folder is still in the session's list, since the reload below replaces
    // what the count reads.
    const std::size_t inside = data::subtree_count(app().session().state().list, id);
    if (inside > 0) note = i18n::trf("toast.delete_child_note_suffix", {{"n", std::to_string(inside)}});
  }
  if (!app().session().project()) return;
  const std::set<std::string> before = trash_entries();
  const auto deleted = app().session().project()->delete_node(id);
  // An error that has landed() is handled as a deletion that took place: the tree is reloaded and
  // undo is offered, with the error in the message. Only an error that did not land stops here.
  if (!deleted && !deleted.error().landed()) {
    app().flash_err(i18n::trf("toast.delete_failed", {{"e", i18n::error_text(deleted.error())}}));
    return;
  }
  reload_after_tree_edit(app());
  app().save().text_settled.tell();
  // Replaces the entry of an earlier deletion, so one deletion at a time can be undone. It is none
  // if the trash shows no new entry, and undo_deletion() then does nothing.
  state_.last_trashed = trash_entry_since(before);
  refresh_trash();
  const std::string text =
      deleted ? i18n::trf("toast.moved_to_trash", {{"note", note}})
              : i18n::trf("toast.trashed_but_not_recorded", {{"note", note}, {"e", i18n::error_text(deleted.error())}});
  // The callback carries no entry; undo_deletion() reads last_trashed when it runs.
  app().flash_undo(text, [this] { undo_deletion(); });
}

void Cards::undo_deletion() {
  // The entry is taken out before the restore is tried, so a second undo finds none and returns,
  // whether or not the first one succeeded.
  std::optional<std::string> entry = std::exchange(state_.last_trashed, std::nullopt);
  if (!app().session().project() || !entry) return;
  auto restored = app().session().project()->trash_restore(*entry);
  if (restored) {
    app().session().reload();
    refresh_trash();
    app().frame().requests().open_node(restored->first);
    app().flash(i18n::tr(restored->second ? "toast.delete_undone" : "toast.restored_to_root"));
  } else if (restored.error().landed()) {
    app().session().reload();
    refresh_trash();
    app().flash_err(i18n::trf("toast.restored_but_not_recorded", {{"e", i18n::error_text(restored.error())}}));
  } else {
    app().flash_err(i18n::tr("toast.undo_delete_failed"));
  }
}

void Cards::delete_editing() {
  if (app().save().state().editing_id) delete_node(*app().save().state().editing_id);
}

// Restores an entry picked by name. A failure that did not land leaves the lists and last_trashed
// as they were; any restore that took place also drops last_trashed, even if it named another
// entry, so a pending undo has nothing left to act on.
void Cards::do_trash_restore(const std::string& entry) {
  if (!app().session().project()) return;
  auto restored = app().session().project()->trash_restore(entry);
  if (!restored) {
    if (!restored.error().landed()) {
      app().flash_err(i18n::trf("toast.trash_restore_failed", {{"e", i18n::error_text(restored.error())}}));
      return;
    }
    app().session().reload();
    refresh_trash();
    state_.last_trashed.reset();
    app().flash_err(i18n::trf("toast.restored_but_not_recorded", {{"e", i18n::error_text(restored.error())}}));
    return;
  }
  app().session().reload();
  refresh_trash();
  state_.last_trashed.reset();
  // `first` is the id of the restored node; `second` tells whether the ordinary message fits or
  // the one about landing in the root.
  app().frame().requests().open_node(restored->first);
  app().shell().navigate(Screen::studio);
  app().flash(i18n::tr(restored->second ? "toast.trash_restored" : "toast.restored_to_root"));
}

void Cards::copy_node_path(const std::string& id, bool relative) {
  if (!app().session().project()) return;
  const fs::path root = app().session().project()->root();
  // The root is answered from the project's own path; other ids are looked up and may have no path
  // any more.
  std::optional<fs::path> path = id == kRootId ? std::optional<fs::path>(root) : app().session().project()->node_abs_path(id);
  if (!path) {
    app().flash_err(i18n::tr("toast.copy_path_gone"));
    return;
  }
  fs::path shown = *path;
  if (relative) {
    // A comparison of the path texts alone, without reading the disk. Root /p and path /p/a/b give
    // a/b; the root itself gives "."; a result that is empty or starts with ".." lies outside, and
    // the absolute path is kept.
    const fs::path rel = path->lexically_relative(root);
    const bool inside = !rel.empty() && *rel.begin() != "..";
    if (inside) shown = rel == "." ? fs::path(".") : rel;
  }
  // Paths on disk need not be valid UTF-8; the text shown and copied replaces what is not.
  const std::string text = QString::fromStdString(shown.string()).toStdString();
  const bool failed = copy_text_checked(text) != CopyOutcome::Copied;
  app().flash_outcome(i18n::trf(failed ? "toast.copy_failed_with" : "toast.copy_path_ok", {{"p", text}}), failed);
}

}  // namespace tessomar_desktop
