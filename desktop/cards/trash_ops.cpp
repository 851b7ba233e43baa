// Deleting nodes into the project's card trash, the card trash as the window lists it, restoring a
// deleted card, and the small node actions beside them (copying a path).

#include <algorithm>
#include <set>

#include "desktop/app/app.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/node_action.h"
#include "desktop/cards/reload_after_edit.h"
#include "desktop/cards/undo.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/app/clipboard.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

namespace fs = std::filesystem;

std::set<std::string> entry_names(const std::vector<TrashedCard>& items) {
  std::set<std::string> names;
  for (const TrashedCard& item : items) names.insert(item.entry);
  return names;
}

// The last page that still shows an entry of a list of `count` (page 0 for an empty list).
std::uint64_t held_page(std::uint64_t page, std::size_t count) { return std::min(page, library::trash_last_page(count)); }

}  // namespace

void App::refresh_trash() {
  trash.cards = session().project() ? session().project()->trash_list() : std::vector<TrashedCard>{};
  trash.cards_page = held_page(trash.cards_page, trash.cards.size());
  library().refresh_trash();
}

void App::goto_trash_card_page(std::uint64_t page) {
  const std::uint64_t target = held_page(page, trash.cards.size());
  if (target == trash.cards_page) return;
  trash.cards_page = target;
  notify();
}

void App::delete_node(const std::string& id) {
  if (!save().ensure_saved()) return;
  std::string note;
  if (const Card* node = session().card(id); node && node->kind == tessomar_project::NodeKind::folder) {
    const std::size_t inside = data::subtree_count(session().state().list, id);
    if (inside > 0) note = i18n::trf("toast.delete_child_note_suffix", {{"n", std::to_string(inside)}});
  }
  if (!session().project()) return;
  const std::set<std::string> before = entry_names(session().project()->trash_list());
  const auto deleted = session().project()->delete_node(id);
  if (!deleted && !deleted.error().landed()) {
    flash_err(i18n::trf("toast.delete_failed", {{"e", deleted.error().to_string()}}));
    return;
  }
  reload_after_tree_edit(*this);
  tell(&Feature::editor_text_settled);
  cards.last_trashed.reset();
  for (const TrashedCard& item : session().project()->trash_list()) {
    if (!before.count(item.entry)) {
      cards.last_trashed = item.entry;
      break;
    }
  }
  refresh_trash();
  const std::string text =
      deleted ? i18n::trf("toast.moved_to_trash", {{"note", note}})
              : i18n::trf("toast.trashed_but_not_recorded", {{"note", note}, {"e", deleted.error().to_string()}});
  flash_undo(text, [this] { undo_deletion(*this); });
}

void undo_deletion(App& app) {
  std::optional<std::string> entry = std::exchange(app.cards.last_trashed, std::nullopt);
  if (!app.session().project() || !entry) return;
  auto restored = app.session().project()->trash_restore(*entry);
  if (restored) {
    app.session().reload();
    app.refresh_trash();
    app.studio().select(restored->first);
    app.flash(i18n::tr(restored->second ? "toast.delete_undone" : "toast.restored_to_root"));
  } else if (restored.error().landed()) {
    app.session().reload();
    app.refresh_trash();
    app.flash_err(i18n::trf("toast.restored_but_not_recorded", {{"e", restored.error().to_string()}}));
  } else {
    app.flash_err(i18n::tr("toast.undo_delete_failed"));
  }
}

void App::delete_editing() {
  if (save().state().editing_id) delete_node(*save().state().editing_id);
}

void App::do_trash_restore(const std::string& entry) {
  if (!session().project()) return;
  auto restored = session().project()->trash_restore(entry);
  if (!restored) {
    if (!restored.error().landed()) {
      flash_err(i18n::trf("toast.trash_restore_failed", {{"e", restored.error().to_string()}}));
      return;
    }
    session().reload();
    refresh_trash();
    cards.last_trashed.reset();
    flash_err(i18n::trf("toast.restored_but_not_recorded", {{"e", restored.error().to_string()}}));
    return;
  }
  session().reload();
  refresh_trash();
  cards.last_trashed.reset();
  studio().select(restored->first);
  shell().navigate(Screen::studio);
  flash(i18n::tr(restored->second ? "toast.trash_restored" : "toast.restored_to_root"));
}

void App::copy_node_path(const std::string& id, bool relative) {
  if (!session().project()) return;
  const fs::path root = session().project()->root();
  std::optional<fs::path> path = id == kRootId ? std::optional<fs::path>(root) : session().project()->node_abs_path(id);
  if (!path) {
    flash_err(i18n::tr("toast.copy_path_gone"));
    return;
  }
  fs::path shown = *path;
  if (relative) {
    const fs::path rel = path->lexically_relative(root);
    const bool inside = !rel.empty() && *rel.begin() != "..";
    if (inside) shown = rel == "." ? fs::path(".") : rel;
  }
  // Paths on disk need not be valid UTF-8; the text shown and copied replaces what is not.
  const std::string text = QString::fromStdString(shown.string()).toStdString();
  const bool failed = copy_text_checked(text) != CopyOutcome::Copied;
  flash_outcome(i18n::trf(failed ? "toast.copy_failed_with" : "toast.copy_path_ok", {{"p", text}}), failed);
}

}  // namespace tessomar_desktop
