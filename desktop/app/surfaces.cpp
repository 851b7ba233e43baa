/*
 * Keeps surfaces and Escape steps sorted as they are added, so stacking and Escape are plain walks
 * over the containers. An Escape press stops at the first step or surface that takes it.
 */
#include "desktop/app/surfaces.h"

#include <algorithm>

namespace tessomar_desktop {

void Surfaces::add(Surface surface) {
  // Above every surface of its band and below every surface of a band above it.
  const auto above = std::upper_bound(stacked_.begin(), stacked_.end(), surface.band,
                                      [](SurfaceBand band, const Surface& s) { return band < s.band; });
  stacked_.insert(above, std::move(surface));
}

void Surfaces::on_escape(EscapeStep step, std::function<bool(App&)> handle) {
  // Lands after the steps of equal kind, so these run in the order added; in_place, the lowest
  // value, comes first, as escape() needs.
  const auto after = std::upper_bound(steps_.begin(), steps_.end(), step,
                                      [](EscapeStep s, const auto& known) { return s < known.first; });
  steps_.insert(after, {step, std::move(handle)});
}

bool Surfaces::escape(App& app) const {
  auto step = steps_.begin();
  for (; step != steps_.end() && step->first == EscapeStep::in_place; ++step) {
    if (step->second(app)) return true;
  }
  for (auto s = stacked_.rbegin(); s != stacked_.rend(); ++s) {
    if (s->escape && (s->open ? s->open(app) : s->shown(app))) {
      s->escape(app);
      return true;
    }
  }
  // Goes on from the first step that is not in_place, so no step is asked twice.
  for (; step != steps_.end(); ++step) {
    if (step->second(app)) return true;
  }
  return false;
}

void Surfaces::measure(App& app, const WindowMeasure& measured) const {
  for (const auto& step : measures_) step(app, measured);
}

}  // namespace tessomar_desktop
