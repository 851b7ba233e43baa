// The card menu's items and keys.

#include <algorithm>
#include <iterator>

#include "desktop/app/app.h"
#include "desktop/cards/card_menu.h"
#include "desktop/cards/cards.h"
#include "desktop/keys/keys.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

using cards::Cards;

namespace card_menu {

std::string node_of(const std::optional<std::string>& target) { return target.value_or(std::string(kRootId)); }

// Only a difference between neighbouring items' numbers matters to the view, which draws them in
// menu order, not sorted by group.
int group(NodeAction action) {
  using A = NodeAction;
  switch (action) {
    case A::NewChildCard: case A::NewChildFolder:
      return 0;
    case A::RevealInFinder: case A::CopyPath: case A::CopyRelPath:
      return 1;
    case A::Split: case A::RestoreCombine: case A::Merge: case A::SetAsWork: case A::ExportHere: case A::RefCard:
      return 2;
    case A::Status:
      return 3;
    case A::MoveUp: case A::MoveDown: case A::Promote: case A::Demote: case A::SortByName: case A::SortByTime:
      return 4;
    case A::Rename:
      return 5;
    case A::Delete: case A::ProjectSettings:
      return 6;
    case A::MergeSelected:
      return 7;
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // an action added without a group.
  return 7;
}

bool offers_merge_selected(const App& app) {
  return app.cards().state().multi_selected_ids.size() >= 2 && !app.cards().merge_blocked_reason();
}

std::vector<NodeAction> items(const App& app, const std::string& node) {
  std::vector<NodeAction> out;
  if (offers_merge_selected(app)) out.push_back(NodeAction::MergeSelected);
  for (NodeAction action : kMenuOrder) {
    if (node_action::runnable(action) && node_action::available(action, app, node)) out.push_back(action);
  }
  return out;
}

std::vector<NodeAction> selectable(const App& app, const std::string& node) {
  std::vector<NodeAction> out = items(app, node);
  std::erase(out, NodeAction::Status);
  return out;
}

std::string key_hint(const App& app, NodeAction action) {
  return app.keys().chord_for_node_action(action).value_or(std::string());
}

}  // namespace card_menu

void Cards::pick_menu_item(NodeAction action) {
  const CardMenu* menu = app().shell().menus().get<CardMenu>();
  if (!menu) return;
  // The node is copied out before the menu closes, because `menu` points into the shell's menu
  // state and must not be read afterwards.
  const std::string node = card_menu::node_of(menu->target);
  app().shell().close_card_menu();
  // The merge works on the multi-selection and so takes no node.
  if (action == NodeAction::MergeSelected) {
    do_merge_selected();
  } else {
    node_action::run(action, app(), node);
  }
}

// True means the key was used up. With no menu open, or for a key other than up, down and Enter,
// it returns false and the caller may pass the key on.
bool Cards::menu_key(TreeKey key) {
  const CardMenu* menu = app().shell().menus().get<CardMenu>();
  if (!menu) return false;
  if (key != TreeKey::up && key != TreeKey::down && key != TreeKey::enter) return false;
  const std::vector<NodeAction> list = card_menu::selectable(app(), card_menu::node_of(menu->target));
  if (list.empty()) return true;
  // A cursor naming an action that has since left the list counts as no highlight.
  const auto at = menu->cursor ? std::find(list.begin(), list.end(), *menu->cursor) : list.end();
  if (key == TreeKey::enter) {
    if (at != list.end()) pick_menu_item(*at);
    return true;
  }
  if (key == TreeKey::down) {
    // Down wraps: in a list of three, the third item leads to the first, and so does having no
    // highlight. Up mirrors this, going to the last item from the first or from none.
    app().shell().set_card_menu_cursor(at == list.end() || std::next(at) == list.end() ? list.front() : *std::next(at));
  } else {
    app().shell().set_card_menu_cursor(at == list.end() || at == list.begin() ? list.back() : *std::prev(at));
  }
  changed();
  return true;
}

}  // namespace tessomar_desktop
