#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cards/card_menu_view.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/overlays.h"
#include "desktop/cards/split_picker.h"
#include "desktop/cards/status_menu.h"
#include "desktop/cards/undo_merge_dialog.h"
#include "desktop/frame/frame.h"
#include "desktop/keys/keys.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::cards {

namespace {

// Where a node made by key goes: into the folder the author picked (the tree row under its cursor
// while the tree has the keyboard, the folder selected on the wall), beside a card picked in the
// tree, and else where the author works (the wall's folder, the parent of the card in the editor).
std::optional<std::string> new_node_parent(App& app) {
  const bool tree = app.keys().focus().tree;
  const std::optional<std::string> picked =
      tree ? app.cards().state().tree_cursor_id
           : (app.frame().state().mode == StudioMode::wall ? app.cards().state().selected_id : std::nullopt);
  if (const Card* node = picked ? app.session().card(*picked) : nullptr) {
    if (node->kind == tessomar_project::NodeKind::folder) return node->id;
    if (tree) return node->parent;
  }
  return app.cards().active_parent();
}

void add_keys(App& app) {
  using A = tessomar::Action;
  keys::Keys& keys = app.keys();
  keys.on(A::NewCard, [&app] { app.cards().new_node_at({new_node_parent(app), std::nullopt}, false); });
  keys.on(A::NewFolder, [&app] { app.cards().new_node_at({new_node_parent(app), std::nullopt}, true); });
  keys.on(A::RenameNode, [&app] { app.cards().on_rename_node(app.keys().focus()); });
  keys.on(A::DeleteNode, [&app] {
    if (const std::optional<std::string> id = app.cards().delete_target(app.keys().focus())) app.cards().delete_node(*id);
  });
  for (const A move : {A::MoveNodeUp, A::MoveNodeDown}) {
    keys.on(move, [&app, down = move == A::MoveNodeDown] {
      if (const std::optional<std::string> id = app.cards().reorder_target(app.keys().focus())) app.cards().outline_move(*id, down);
    });
  }
  // The level keys are none of the editor's, so they act on the card being written while the
  // editor has the keyboard.
  const auto level_target = [&app] {
    KeyFocus focus = app.keys().focus();
    focus.editor = false;
    return app.cards().reorder_target(focus);
  };
  keys.on(A::PromoteNode, [&app, level_target] {
    if (const std::optional<std::string> id = level_target()) app.cards().promote_node(*id);
  });
  keys.on(A::DemoteNode, [&app, level_target] {
    if (const std::optional<std::string> id = level_target()) app.cards().demote_node(*id);
  });
  keys.on(A::NavBack, [&app] { app.cards().nav_go(true); });
  keys.on(A::NavForward, [&app] { app.cards().nav_go(false); });
}

void add_studio_overlays(StudioOverlays& overlays) {
  // The split picker cuts the card in the editor, so it goes as the editor does.
  overlays.add(drawn_by<SplitPicker>({.ids = {kSplitPicker}, .closes_off_text = true},
                                     [](SplitPicker& w, const App&, const Palette& pal) { w.render(pal); }));
  // The undo-merge question stands on its own, whatever studio overlay is open.
  overlays.add(drawn_by<UndoMergeDialog>(
      {.band = OverlayBand::question, .shown = [](const App& a) { return a.cards().state().merge_undo_card.has_value(); }},
      [](UndoMergeDialog& w, const App& a, const Palette&) { w.render(a); }));
}

}  // namespace

void Cards::add_to_window(Surfaces& window) {
  add_status_menu(window, app());
  add_keys(app());
  add_studio_overlays(app().frame().overlays());
  // A rename still pending is committed before the studio's mode changes.
  app().frame().before_mode_change.listen([this] {
    if (state_.renaming) commit_rename();
  });
  // The card menu is made with the window: it opens under the pointer at once. Escape closes it
  // with the other menus.
  window.add({.name = "card menu",
              .band = SurfaceBand::menu,
              .shown = [](const App& a) { return a.shell().menus().is_open<CardMenu>(); },
              .make = [](QWidget* root, App& a) -> QWidget* { return new CardMenuView(root, a); },
              .at_start = true,
              .render =
                  [](QWidget& w, const App& a, const Palette& pal) {
                    if (a.shell().menus().is_open<CardMenu>()) static_cast<CardMenuView&>(w).render(a, pal);
                  }});
  window.on_escape(EscapeStep::in_place, [](App& a) {
    if (!a.cards().state().renaming) return false;
    a.cards().cancel_rename();
    return true;
  });
  window.on_escape(EscapeStep::selection, [](App& a) {
    if (a.cards().state().multi_selected_ids.empty()) return false;
    a.cards().drop_multi_select();
    return true;
  });
}

}  // namespace tessomar_desktop::cards
