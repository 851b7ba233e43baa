/*
 * Builds one hidden widget per overlay that has a maker, then on each render decides which of them
 * show, stacks them and draws them. The constructor fills the list that resizing and rendering
 * walk, so its order fixes the stacking. It keeps pointers to the frame's entries, which must
 * outlive the layer.
 */
#include "desktop/views/studio_overlays.h"

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/components/keyboard.h"
#include "desktop/frame/frame.h"
#include "desktop/frame/studio_overlays.h"

namespace tessomar_desktop {

namespace {

bool shows(const StudioOverlay& overlay, const App& app) {
  // An overlay's own predicate overrides its ids; with neither, it never shows.
  if (overlay.shown) return overlay.shown(app);
  const OverlayId open = app.frame().state().overlay;
  return std::find(overlay.ids.begin(), overlay.ids.end(), open) != overlay.ids.end();
}

}  // namespace

StudioOverlayLayer::StudioOverlayLayer(QWidget* parent, App& app) : QWidget(parent) {
  setObjectName("studio-overlays");
  for (const StudioOverlay& overlay : app.frame().overlays().stacked()) {
    if (!overlay.make) continue;
    QWidget* widget = overlay.make(this, app);
    // Every overlay the frame opens takes the keyboard while it shows; a question of its own
    // holds it as its kind of dialog does.
    if (!overlay.ids.empty()) ui::mark_modal(widget);
    widget->hide();
    drawn_.emplace_back(&overlay, widget);
  }
  hide();
}

void StudioOverlayLayer::resizeEvent(QResizeEvent* event) {
  for (const auto& [overlay, widget] : drawn_) widget->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void StudioOverlayLayer::render(const App& app, const Palette& pal) {
  showing_ = false;
  std::vector<std::pair<const StudioOverlay*, QWidget*>> shown;
  for (const auto& [overlay, widget] : drawn_) {
    const bool here = shows(*overlay, app);
    widget->setVisible(here);
    if (!here) continue;
    widget->setGeometry(rect());
    // Raising in list order leaves the last shown overlay on top.
    widget->raise();
    shown.emplace_back(overlay, widget);
    showing_ = true;
  }
  setVisible(showing_);
  // Drawn only after the layer itself is visible, since a widget under a hidden parent can't take
  // keyboard focus yet.
  for (const auto& [overlay, widget] : shown) overlay->render(*widget, app, pal);
}

}  // namespace tessomar_desktop
