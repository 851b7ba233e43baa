// The reference card: another card of the book shown read-only beside the editor, its picker, and
// dropping it when it would stand in the way.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/session/card_list.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/studio/overlay_lists.h"

namespace tessomar_desktop {

namespace {

// The picker's prose snippets reach this many characters each side of the match.
constexpr std::size_t kSnippetRadius = 12;

}  // namespace

void App::open_ref_card(const std::string& id) {
  if (editor.editing_id == id) {
    flash(i18n::tr("ref.is_current"));
    return;
  }
  const Card* chosen = session().card(id);
  if (chosen == nullptr || chosen->kind != tessomar_project::NodeKind::file) {
    flash(i18n::tr("ref.unavailable"));
    return;
  }
  // One side panel at a time: the reference takes the place of the analysis and the assistant.
  analysis.open = false;
  analysis.stats.reset();
  analysis.meta_report.reset();
  ai.panel_open = false;
  studio.ref_card_id = id;
  studio.ref_card_text = chosen->body;
  studio.ref_switch_open = false;
  return_focus_to_writing();
}

void App::clear_ref_card() {
  studio.ref_card_id.reset();
  studio.ref_card_text.clear();
  studio.ref_switch_open = false;
  studio.ref_switch_query.clear();
}

void App::close_ref_card() {
  clear_ref_card();
  return_focus_to_writing();
}

void App::toggle_ref_switch() {
  if (studio.ref_switch_open) {
    close_ref_switch();
    return;
  }
  studio.ref_switch_open = true;
  studio.ref_switch_query.clear();
  inputs.ref_switch_input->clear();
  inputs.ref_switch_input->editor_widget()->setFocus(Qt::OtherFocusReason);
  notify();
}

void App::close_ref_switch() {
  studio.ref_switch_open = false;
  return_focus_to_writing();
}

std::vector<std::pair<std::string, std::optional<std::string>>> App::ref_candidates() const {
  const studio::CardTiers tiers =
      studio::find_cards(session().state().list, studio.ref_switch_query, nav.recent_ids, editor.editing_id, studio.ref_card_id);
  const std::string query = tessomar_common::utf8::to_lower(tessomar_common::utf8::trim(studio.ref_switch_query));
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  for (const std::string& id : tiers.titles) out.emplace_back(id, std::nullopt);
  for (const std::string& id : tiers.prose) {
    const Card* c = session().card(id);
    out.emplace_back(id, c ? data::hit_snippet(c->body, query, kSnippetRadius) : std::nullopt);
  }
  return out;
}

}  // namespace tessomar_desktop
