// The reference card: another card of the book shown read-only beside the editor, its picker, and
// dropping it when it would stand in the way.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/node_action.h"
#include "desktop/frame/frame.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

namespace {

// The picker's prose snippets reach this many characters each side of the match.
constexpr std::size_t kSnippetRadius = 12;

}  // namespace

void Studio::node_action_chosen(NodeAction action, const std::string& id) {
  if (action == NodeAction::RefCard && id != kRootId) open_ref_card(id);
}

void Studio::open_ref_card(const std::string& id) {
  App& a = app();
  if (a.save().state().editing_id == id) {
    a.flash(i18n::tr("ref.is_current"));
    return;
  }
  const Card* chosen = a.session().card(id);
  if (chosen == nullptr || chosen->kind != tessomar_project::NodeKind::file) {
    a.flash(i18n::tr("ref.unavailable"));
    return;
  }
  // One side panel at a time: the reference takes the place of the analysis and the assistant.
  claim_side_panel();
  state_.ref_card_id = id;
  state_.ref_card_text = a.session().text_of(*chosen);
  state_.ref_switch_open = false;
  app().frame().return_focus_to_writing();
}

void Studio::clear_ref_card() {
  state_.ref_card_id.reset();
  state_.ref_card_text.clear();
  state_.ref_switch_open = false;
  state_.ref_switch_query.clear();
}

void Studio::close_ref_card() {
  clear_ref_card();
  app().frame().return_focus_to_writing();
}

void Studio::toggle_ref_switch() {
  if (state_.ref_switch_open) {
    close_ref_switch();
    return;
  }
  App& a = app();
  state_.ref_switch_open = true;
  state_.ref_switch_query.clear();
  a.studio().ref_switch_input()->clear();
  a.studio().ref_switch_input()->editor_widget()->setFocus(Qt::OtherFocusReason);
  a.notify();
}

void Studio::close_ref_switch() {
  state_.ref_switch_open = false;
  app().frame().return_focus_to_writing();
}

std::vector<std::pair<std::string, std::optional<std::string>>> Studio::ref_candidates() const {
  const App& a = app();
  const std::string query = tessomar_common::utf8::to_lower(tessomar_common::utf8::trim(state_.ref_switch_query));
  // The prose tier comes in once the texts are searched, off the window's thread.
  const std::shared_ptr<const data::TextHolders> holders =
      query.empty() ? nullptr : a.session().cards_holding(query).found;
  const studio::CardTiers tiers = studio::find_cards(a.session().state().list, state_.ref_switch_query, a.cards().state().nav.recent_ids,
                                                     a.save().state().editing_id, state_.ref_card_id, holders.get());
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  for (const std::string& id : tiers.titles) out.emplace_back(id, std::nullopt);
  for (const std::string& id : tiers.prose) {
    const Card* c = a.session().card(id);
    out.emplace_back(id, c ? data::hit_snippet(a.session().text_of(*c), query, kSnippetRadius) : std::nullopt);
  }
  return out;
}

}  // namespace tessomar_desktop::studio
