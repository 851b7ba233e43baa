// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include <QRegularExpression>

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// The main road's leftovers: the level keys while the editor has the keyboard.
// 乙 of 卷一 in the editor, the keyboard in its text.
void typing_in_volume(ReachWindow& w) {
  w.writing("\u4e59");
  w.app.editor()->editor_widget()->setFocus(Qt::MouseFocusReason);
  w.settle();
}
// 乙 lifted to the top level just after 卷一, in the editor, the keyboard in its text.
void typing_after_volume(ReachWindow& w) {
  w.app.cards().promote_node(w.id("\u4e59"));
  w.settle();
  typing_in_volume(w);
}
// The title of the first card of 卷一; empty when it has none.
std::string first_in_volume(ReachWindow& w) {
  const auto& order = w.app.session().project()->tree().order;
  const auto kids = order.find(w.id("\u5377\u4e00"));
  if (kids == order.end() || kids->second.empty()) return {};
  const auto* card = w.app.session().card(kids->second.front());
  return card != nullptr ? card->title : std::string();
}
// The card the stage took from the first place of 卷一 (deleted, or moved below the next one).
std::string& first_before() {
  static std::string title;
  return title;
}
// The first card of 卷一 deleted; the sidebar's trash open.
void first_of_volume_deleted(ReachWindow& w) {
  card_in_editor(w);
  first_before() = first_in_volume(w);
  w.app.cards().delete_node(w.id(first_before()));
  w.app.cards().toggle_trash_node();
  w.settle();
}
// 甲 split at its paragraphs, the toast offering the undo.
void card_split(ReachWindow& w) {
  tsm_test::write_file(w.root / "\u7532.md", "\u4e00\u6bb5\u3002\n\n\u4e8c\u6bb5\u3002\n");
  w.app.session().reload();
  card_in_editor(w);
  w.app.cards().do_split(tessomar_project::split::SplitMode::paragraphs);
  w.settle();
}
bool split_undone(ReachWindow& w) {
  const Card* card = w.app.session().card(w.id("\u7532"));
  return card != nullptr && card->kind == tessomar_project::NodeKind::file &&
         w.app.toast().text == std::string(i18n::tr("toast.split_undone"));
}
// 乙 and 丙 of 卷一 combined into one card, the toast offering the undo.
void cards_combined(ReachWindow& w) {
  card_in_editor(w);
  tsm_desktop_test::state_of(w.app.cards()).multi_selected_ids = {w.id("\u4e59"), w.id("\u4e19")};
  w.app.cards().do_merge_selected();
  w.settle();
}
// The tree with the keyboard, its cursor on 乙.
void keys_in_tree(ReachWindow& w) {
  card_in_editor(w);
  tsm_desktop_test::state_of(w.app.cards()).tree_cursor_id = w.id("\u4e59");
  w.find("file-tree")->setFocus(Qt::TabFocusReason);
  w.settle();
}
// A tile of 卷一's wall with the keyboard.
void keys_on_wall(ReachWindow& w) {
  wall_of_folder(w);
  for (QWidget* tile : w.window.findChildren<QWidget*>(QRegularExpression("^wall\\d+$"))) {
    if (!tile->isVisible()) continue;
    tile->setFocus(Qt::TabFocusReason);
    break;
  }
  w.settle();
}
bool card_menu_open(ReachWindow& w) { return w.app.shell().menus().is_open<CardMenu>(); }
// The first card of 卷一 moved below the second from the tree, which has the keyboard.
void moved_in_tree(ReachWindow& w) {
  card_in_editor(w);
  first_before() = first_in_volume(w);
  w.app.cards().outline_move(w.id(first_before()), true);
  w.settle();
  w.find("file-tree")->setFocus(Qt::OtherFocusReason);
}
std::optional<std::string> parent_of(ReachWindow& w, std::string_view title) {
  const auto* card = w.app.session().card(w.id(title));
  return card != nullptr ? card->parent : std::optional<std::string>("<gone>");
}

}  // namespace

std::vector<Row> cards_rows() {
  return {
      // The sidebar's tools.
      {"import files from the sidebar", card_in_editor, {.click = "sidebar-files-import"},
       [](ReachWindow& w) { return w.import_asked; }},
      {"read the project again from the sidebar", card_in_editor, {.click = "sidebar-refresh"},
       [](ReachWindow& w) { return w.app.toast().text == std::string(i18n::tr("toast.tree_refreshed")); }},
      // The main road's leftovers: a deleted card comes back where it was.
      {"restore a deleted card from the sidebar", first_of_volume_deleted, {.click = "trash-restore0"},
       [](ReachWindow& w) {
         return !first_before().empty() && first_in_volume(w) == first_before() &&
                w.app.toast().text == std::string(i18n::tr("toast.trash_restored"));
       }},
      {"combine the folder on the wall and write on", wall_of_folder, {.click = "wall-merge"},
       [](ReachWindow& w) { return editing_title(w) == "\u5377\u4e00" && keyboard_in_editor(w); }},
      {"undo a split from its toast", card_split, {.click = "toast-undo"}, split_undone},
      {"undo a split by key", card_split, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Z)}, split_undone},
      {"undo a combination from its toast", cards_combined, {.click = "toast-undo"},
       [](ReachWindow& w) {
         const auto& cards = w.app.session().state().list;
         return std::any_of(cards.begin(), cards.end(), [](const Card& c) { return c.title == "\u4e59"; }) &&
                w.app.toast().text == i18n::trf("toast.restore_combine_done", {{"n", "2"}});
       }},
      {"open the card menu of a tree row by key", keys_in_tree, {.chord = QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)},
       card_menu_open},
      {"open the card menu of a wall tile by key", keys_on_wall, {.chord = QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)},
       card_menu_open},
      {"undo a move in the tree by key", moved_in_tree, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Z)},
       [](ReachWindow& w) {
         return !first_before().empty() && first_in_volume(w) == first_before() &&
                w.app.toast().text == std::string(i18n::tr("toast.move_undone"));
       }},
      // The level keys act on the card being written.
      {"lift the card being written out of its folder by key", typing_in_volume,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_BracketLeft)},
       [](ReachWindow& w) { return !parent_of(w, "\u4e59") && keyboard_in_editor(w); }},
      {"put the card being written into the folder above by key", typing_after_volume,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_BracketRight)},
       [](ReachWindow& w) { return parent_of(w, "\u4e59") == w.id("\u5377\u4e00") && keyboard_in_editor(w); }},
  };
}

}  // namespace tsm_reach
