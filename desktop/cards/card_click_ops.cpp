// The multi-selection's part of a click on a card, shared by the tree and the wall: Shift takes
// the range from the anchor in the order shown, Ctrl toggles one card, a plain click re-anchors.

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/cards/card_list.h"
#include "desktop/cards/range_select.h"

namespace tessomar_desktop {

bool App::card_clicked(const std::string& id, bool toggle, bool range, const std::vector<std::string>& order) {
  std::vector<std::string>& chosen = cards.multi_selected_ids;
  if (range) {
    RangeAnchor anchor = cards.range_anchor.value_or(RangeAnchor{id, chosen});
    const std::vector<std::string> picked = data::range_cards(cards.list, order, anchor.anchor_id, id);
    if (picked.empty()) return !chosen.empty();
    chosen = selection_after_range(anchor, picked);
    cards.range_anchor = std::move(anchor);
    notify();
    return true;
  }
  if (toggle) {
    const Card* clicked = card(id);
    if (clicked == nullptr || clicked->kind != tessomar_project::NodeKind::file) {
      cards.range_anchor = RangeAnchor{id, chosen};
      return true;
    }
    // The card already open joins the selection it starts.
    if (chosen.empty() && cards.selected_id && *cards.selected_id != id) {
      const Card* open = card(*cards.selected_id);
      if (open != nullptr && open->kind == tessomar_project::NodeKind::file) chosen.push_back(open->id);
    }
    const auto at = std::find(chosen.begin(), chosen.end(), id);
    if (at != chosen.end()) {
      chosen.erase(at);
    } else {
      chosen.push_back(id);
    }
    cards.range_anchor = RangeAnchor{id, chosen};
    notify();
    return true;
  }
  cards.range_anchor = RangeAnchor{id, chosen};
  return false;
}

}  // namespace tessomar_desktop
