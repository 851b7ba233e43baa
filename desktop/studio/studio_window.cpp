/*
 * Joins the studio to the rest of the app. It answers requests from the frame, the cards and the
 * keys, takes the hits of the find slot, adds three overlays and two Escape steps. Nothing is
 * opened or drawn here: the lambdas run later and read the state as it is then.
 */
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cards/cards.h"
#include "desktop/frame/frame.h"
#include "desktop/keys/keys.h"
#include "desktop/search/search.h"
#include "desktop/studio/find_panel.h"
#include "desktop/studio/outline_overlay.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/shortcut_panel.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/wall.h"

namespace tessomar_desktop::studio {

// The answers, hit callbacks and Escape steps hold a bare this, so the studio must outlive
// whatever keeps them.
void Studio::add_to_window(Surfaces& window) {
  App& a = app();
  Requests& asked = a.frame().requests();
  asked.open_node.answer([this](const std::string& id) { return select(id); });
  asked.open_ref_card.answer([this](const std::string& id) { open_ref_card(id); });
  // Built afresh for each question, so the wall's folder and the picker's flag are current.
  a.cards().studio_facts.answer([this] {
    return cards::Cards::StudioFacts{app().wall().state().folder_id, state().ref_switch_open};
  });
  a.keys().studio_shown.answer([this] { return shows_project(); });
  a.search().show_hits_in(SearchSlot::find, {.found = [this](std::vector<CorpusHit> hits) { show_find_hits(std::move(hits)); },
                                             .dropped = [this] { drop_find_hits(); }});
  StudioOverlays& overlays = a.frame().overlays();
  overlays.add(drawn_by<ShortcutPanel>({.ids = {kShortcuts}}, [](ShortcutPanel& w, const App&, const Palette&) { w.render(); }));
  // The inner a is the app handed over at drawing time and hides the outer one; the lambda
  // captures nothing.
  overlays.add(drawn_by<OutlineOverlay>({.ids = {kOutline}}, [](OutlineOverlay& w, const App& a, const Palette&) { w.render(a); }));
  overlays.add(drawn_by<FindPanel>({.ids = {kFindPanel}}, [](FindPanel& w, const App& a, const Palette& pal) { w.render(a, pal); }));
  // The picker's step is added ahead of the card's at the same EscapeStep; each returns false,
  // having done nothing, when its own part is closed.
  window.on_escape(EscapeStep::panel, [this](App&) {
    if (!state().ref_switch_open) return false;
    close_ref_switch();
    return true;
  });
  window.on_escape(EscapeStep::panel, [this](App&) {
    if (!state().ref_card_id) return false;
    close_ref_card();
    return true;
  });
}

}  // namespace tessomar_desktop::studio
