/*
 * Keeps the registered studio overlays sorted by band as they are added, and finds the
 * registration that draws a given id.
 */
#include "desktop/frame/studio_overlays.h"

#include <algorithm>
#include <ostream>

namespace tessomar_desktop {

std::ostream& operator<<(std::ostream& out, OverlayId id) { return out << id.name(); }

void StudioOverlays::add(StudioOverlay overlay) {
  // upper_bound lands behind equal bands: with list, panel stored, another list goes in between
  // them.
  const auto above = std::upper_bound(stacked_.begin(), stacked_.end(), overlay.band,
                                      [](OverlayBand band, const StudioOverlay& o) { return band < o.band; });
  stacked_.insert(above, std::move(overlay));
}

const StudioOverlay* StudioOverlays::find(OverlayId id) const {
  if (!id) return nullptr;
  for (const StudioOverlay& overlay : stacked_) {
    if (std::find(overlay.ids.begin(), overlay.ids.end(), id) != overlay.ids.end()) return &overlay;
  }
  return nullptr;
}

}  // namespace tessomar_desktop
