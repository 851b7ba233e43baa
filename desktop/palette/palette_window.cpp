/*
 * Connects the palettes to the window: hits from the search's palette slot flow into the palette
 * state through two callbacks, and the overlay layer gets the widgets that draw the lists, each
 * with the ids it answers to.
 */
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/palette/insert_palette.h"
#include "desktop/palette/jump_list.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/search/search.h"

namespace tessomar_desktop::palette {

void Palette::add_to_window(Surfaces& /*window*/) {
  // Both callbacks hold a bare `this`, so the palette has to be alive whenever the search calls
  // them.
  app().search().show_hits_in(SearchSlot::palette,
                              {.found = [this](std::vector<CorpusHit> hits) { show_palette_hits(std::move(hits)); },
                               .dropped = [this] { drop_palette_hits(); }});
  StudioOverlays& overlays = app().frame().overlays();
  overlays.add(drawn_by<InsertPalette>({.ids = {kInsertPalette}, .band = OverlayBand::list},
                                       [](InsertPalette& w, const App& a, const tessomar_desktop::Palette&) { w.render(a); }));
  // The jump list and the command palette share one input and one list, each with its own rows.
  overlays.add(drawn_by<JumpList>({.ids = {kJumpList, kCommandPalette}, .band = OverlayBand::list},
                                  [](JumpList& w, const App& a, const tessomar_desktop::Palette& pal) { w.render(a, pal); }));
}

}  // namespace tessomar_desktop::palette
