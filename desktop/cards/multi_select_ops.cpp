// Gathering cards into the multi-selection with Ctrl- and Shift-clicks on the tree and the wall.

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

using cards::Cards;

namespace {

bool is_file_card(const App& app, const std::string& id) {
  const Card* c = app.session().card(id);
  return c && c->kind == tessomar_project::NodeKind::file;
}

}  // namespace

bool Cards::card_clicked(const std::string& id, bool toggle, bool range, const std::vector<std::string>& shown) {
  std::vector<std::string>& selection = state_.multi_selected_ids;
  if (range) {
    // Ranges from one anchor replace each other: each is added to the selection held when the
    // anchor was set, never to the previous range.
    const RangeAnchor anchor = state_.range_anchor.value_or(RangeAnchor{id, selection});
    const std::vector<std::string> picked = data::range_cards(app().session().state().list, shown, anchor.anchor_id, id);
    if (picked.empty()) return !selection.empty();
    selection = selection_after_range(anchor, picked);
    state_.range_anchor = anchor;
    changed();
    return true;
  }
  if (toggle) {
    if (!is_file_card(app(), id)) {
      state_.range_anchor = RangeAnchor{id, selection};
      return true;
    }
    // The card already open joins the selection first.
    if (selection.empty() && state_.selected_id && *state_.selected_id != id && is_file_card(app(), *state_.selected_id)) {
      selection.push_back(*state_.selected_id);
    }
    const auto at = std::find(selection.begin(), selection.end(), id);
    if (at != selection.end()) {
      selection.erase(at);
    } else {
      selection.push_back(id);
    }
    state_.range_anchor = RangeAnchor{id, selection};
    changed();
    return true;
  }
  state_.range_anchor = RangeAnchor{id, selection};
  return false;
}

}  // namespace tessomar_desktop
