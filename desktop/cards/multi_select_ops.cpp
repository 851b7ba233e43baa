// Gathering cards into the multi-selection with Ctrl- and Shift-clicks on the tree and the wall.

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

namespace {

bool is_file_card(const App& app, const std::string& id) {
  const Card* c = app.session().card(id);
  return c && c->kind == tessomar_project::NodeKind::file;
}

}  // namespace

bool App::card_clicked(const std::string& id, bool toggle, bool range, const std::vector<std::string>& shown) {
  std::vector<std::string>& selection = cards.multi_selected_ids;
  if (range) {
    // Ranges from one anchor replace each other: each is added to the selection held when the
    // anchor was set, never to the previous range.
    const RangeAnchor anchor = cards.range_anchor.value_or(RangeAnchor{id, selection});
    const std::vector<std::string> picked = data::range_cards(session().state().list, shown, anchor.anchor_id, id);
    if (picked.empty()) return !selection.empty();
    selection = selection_after_range(anchor, picked);
    cards.range_anchor = anchor;
    notify();
    return true;
  }
  if (toggle) {
    if (!is_file_card(*this, id)) {
      cards.range_anchor = RangeAnchor{id, selection};
      return true;
    }
    // The card already open joins the selection first.
    if (selection.empty() && cards.selected_id && *cards.selected_id != id && is_file_card(*this, *cards.selected_id)) {
      selection.push_back(*cards.selected_id);
    }
    const auto at = std::find(selection.begin(), selection.end(), id);
    if (at != selection.end()) {
      selection.erase(at);
    } else {
      selection.push_back(id);
    }
    cards.range_anchor = RangeAnchor{id, selection};
    notify();
    return true;
  }
  cards.range_anchor = RangeAnchor{id, selection};
  return false;
}

}  // namespace tessomar_desktop
