#pragma once
// The studio's overlay layer: the overlays the features added (desktop/frame/studio_overlays.h),
// made with the layer and each shown, stacked and drawn from that list; at most one studio overlay
// is open, and a question of its own may show with it. The layer names no feature.

#include <QWidget>

#include <vector>

#include "desktop/look/theme.h"

namespace tessomar_desktop {

class App;
struct StudioOverlay;

class StudioOverlayLayer : public QWidget {
  Q_OBJECT
 public:
  StudioOverlayLayer(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // Whether any overlay shows.
  bool showing() const { return showing_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Each overlay the layer draws with its widget, bottom to top.
  std::vector<std::pair<const StudioOverlay*, QWidget*>> drawn_;
  bool showing_ = false;
};

}  // namespace tessomar_desktop
