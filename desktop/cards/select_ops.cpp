// Opening a node of the open project: a folder on the wall, a card in the editor.

#include <QApplication>
#include <QPointer>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/nav_history.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace {

using tessomar_project::format::BodyRead;

// After a node opened, the tree shows it: a filter that hides it is cleared, and without a filter
// its folders unfold and the project row opens.
void keep_in_tree(App& app, const std::string& id) {
  // The filter is tested again below because this line may just have turned it off; the unfolding
  // then has to run too, or the node could stay hidden inside a folded folder.
  if (app.tree_filter_on() && !app.tree_shows(id)) app.clear_tree_filters();
  if (!app.tree_filter_on()) {
    app.cards.tree_folded = false;
    data::unfold_ancestors(app.session().state().list, app.cards.collapsed_ids, id);
  }
  app.scroll_tree_to(id);
  app.notify();
}

}  // namespace

bool App::select(const std::string& id) {
  clear_multi_select();
  if (cards.renaming) commit_rename();
  if (!ensure_saved()) return false;
  // The card being left is kept as it stands before another one takes the editor.
  if (editor.editing_id != id) tell(&Feature::before_card_change);
  // Looked up after the rename and the save, so that the pointer is not held across steps that may
  // change the card list.
  const Card* chosen = session().card(id);
  if (!chosen) return false;

  if (chosen->kind == tessomar_project::NodeKind::folder) {
    studio.wall_folder_id = id;
    // The request number rises by one with each opening, say from 4 to 5, so the value differs
    // from the last one even when the same folder is opened again at offset 0.
    studio.wall_scroll = {studio.wall_scroll.request + 1, 0};
    studio.wall_columns.reset();
    preview.book_scope_id = id;
    cards.selected_id = id;
    close_body_preview();
    // Has to come before mode is overwritten below, as the cancel flag is raised only when the
    // stitch mode is being left.
    if (studio.mode == StudioMode::stitch && preview.book_preview_cancel) preview.book_preview_cancel->store(true);
    studio.mode = StudioMode::wall;
    studio.overlay = StudioOverlay::none;
    keep_in_tree(*this, id);
    return true;
  }

  if (!session().project()) return false;
  auto read = session().project()->read_body_for_edit(id);
  if (!read) return false;
  // The list still names a card whose file is gone, so it is read again to catch up with the disk.
  if (std::holds_alternative<BodyRead::Missing>(read.value().v)) {
    session().reload();
    flash_err(i18n::tr("toast.card_file_missing"));
    return false;
  }
  if (const auto* unreadable = std::get_if<BodyRead::Unreadable>(&read.value().v)) {
    // The selection moves to the unreadable card, but the return comes before load_editor, so the
    // editor keeps the card it had.
    cards.selected_id = id;
    flash_err(i18n::trf("toast.card_unreadable", {{"why", unreadable->reason}}));
    return false;
  }
  std::string text = std::move(std::get<BodyRead::Text>(read.value().v).text);

  // Copied, and its caret stored, before load_editor puts another text in the editor; afterwards
  // the caret would no longer belong to this card. The copy also feeds the history below.
  const std::optional<std::string> left = editor.editing_id;
  if (left) {
    if (auto key = cursor_memory_key(*left)) cards.caret_memory[*key] = inputs.editor->caret_char();
  }
  const QPointer<QWidget> focused = QApplication::focusWidget();

  cards.selected_id = id;
  remember_recent(id);
  // An opening made while nav.in_progress is set adds no history entry of its own.
  if (!nav.in_progress) nav::fork_record(nav.back, nav.forward, left, id);
  if (studio.ref_card_id == id) clear_ref_card();
  (void)tessomar_workspace::pref_set("last_card:" + session::root_key(session().project()->root()), id);
  preview.book_scope_id = id;
  session().take_read_body(id, text);
  load_editor(id, text);
  if (auto key = cursor_memory_key(id)) {
    const auto it = cards.caret_memory.find(*key);
    if (it != cards.caret_memory.end() && it->second != 0) inputs.editor->move_caret_to_char(it->second);
  }
  studio.overlay = StudioOverlay::none;
  if (studio.mode == StudioMode::stitch && preview.book_preview_cancel) preview.book_preview_cancel->store(true);
  studio.mode = StudioMode::body;
  // Opening a card must not move the keyboard: the widget that had the focus gets it back, and if
  // there was none, or it was destroyed meanwhile and the QPointer went null, whatever took the
  // focus loses it.
  if (focused) {
    focused->setFocus(Qt::OtherFocusReason);
  } else if (QWidget* now = QApplication::focusWidget()) {
    now->clearFocus();
  }
  keep_in_tree(*this, id);
  return true;
}

}  // namespace tessomar_desktop
