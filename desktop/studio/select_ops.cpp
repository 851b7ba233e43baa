// Opening a node of the open project: a folder on the wall, a card in the editor.

#include <QApplication>
#include <QPointer>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/nav_history.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "workspace/store.h"

namespace tessomar_desktop::studio {

namespace {

using tessomar_project::format::BodyRead;

// After a node opened, the tree shows it: a filter that hides it is cleared, and without a filter
// its folders unfold and the project row opens.
void keep_in_tree(App& app, const std::string& id) {
  if (app.tree_filter_on() && !app.tree_shows(id)) app.clear_tree_filters();
  if (!app.tree_filter_on()) {
    app.cards.tree_folded = false;
    data::unfold_ancestors(app.session().state().list, app.cards.collapsed_ids, id);
  }
  app.scroll_tree_to(id);
  app.notify();
}

}  // namespace

bool Studio::select(const std::string& id) {
  App& a = app();
  a.clear_multi_select();
  if (a.cards.renaming) a.commit_rename();
  if (!a.save().ensure_saved()) return false;
  // The card being left is kept as it stands before another one takes the editor.
  if (a.save().state().editing_id != id) a.tell(&Feature::before_card_change);
  const Card* chosen = a.session().card(id);
  if (!chosen) return false;

  PreviewState& preview = state_.preview;
  if (chosen->kind == tessomar_project::NodeKind::folder) {
    state_.wall_folder_id = id;
    state_.wall_scroll = {state_.wall_scroll.request + 1, 0};
    state_.wall_columns.reset();
    preview.book_scope_id = id;
    a.cards.selected_id = id;
    close_body_preview();
    if (state_.mode == StudioMode::stitch && preview.book_preview_cancel) preview.book_preview_cancel->store(true);
    state_.mode = StudioMode::wall;
    state_.overlay = StudioOverlay::none;
    keep_in_tree(a, id);
    a.tell(&Feature::editor_text_settled);
    return true;
  }

  if (!a.session().project()) return false;
  auto read = a.session().project()->read_body_for_edit(id);
  if (!read) return false;
  if (std::holds_alternative<BodyRead::Missing>(read.value().v)) {
    a.session().reload();
    a.flash_err(i18n::tr("toast.card_file_missing"));
    return false;
  }
  if (const auto* unreadable = std::get_if<BodyRead::Unreadable>(&read.value().v)) {
    a.cards.selected_id = id;
    a.flash_err(i18n::trf("toast.card_unreadable", {{"why", unreadable->reason}}));
    return false;
  }
  std::string text = std::move(std::get<BodyRead::Text>(read.value().v).text);

  const std::optional<std::string> left = a.save().state().editing_id;
  if (left) {
    if (auto key = a.cursor_memory_key(*left)) a.cards.caret_memory[*key] = a.inputs.editor->caret_char();
  }
  const QPointer<QWidget> focused = QApplication::focusWidget();

  a.cards.selected_id = id;
  a.remember_recent(id);
  if (!a.nav.in_progress) nav::fork_record(a.nav.back, a.nav.forward, left, id);
  if (state_.ref_card_id == id) clear_ref_card();
  (void)tessomar_workspace::pref_set("last_card:" + session::root_key(a.session().project()->root()), id);
  preview.book_scope_id = id;
  // While the texts read after an open are on their way, the list learns this card's text here:
  // the editor tells an edit from the listed text.
  a.session().take_read_body(id, text);
  a.save().load(id, text);
  if (auto key = a.cursor_memory_key(id)) {
    const auto it = a.cards.caret_memory.find(*key);
    if (it != a.cards.caret_memory.end() && it->second != 0) a.inputs.editor->move_caret_to_char(it->second);
  }
  state_.overlay = StudioOverlay::none;
  if (state_.mode == StudioMode::stitch && preview.book_preview_cancel) preview.book_preview_cancel->store(true);
  state_.mode = StudioMode::body;
  if (focused) {
    focused->setFocus(Qt::OtherFocusReason);
  } else if (QWidget* now = QApplication::focusWidget()) {
    now->clearFocus();
  }
  keep_in_tree(a, id);
  return true;
}

}  // namespace tessomar_desktop::studio
