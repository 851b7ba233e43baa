#pragma once
// The studio's overlays, each added by its own feature once every feature is built
// (`Feature::add_to_window`, through `app.frame().overlays()`): the overlays it draws, each of an
// id its feature defines (desktop/frame/overlay_id.h), where it stacks, how it is made and drawn,
// what Escape does on it and what closes it. The frame reads its rules here, the studio's overlay
// layer makes, stacks and draws it from here, so neither names a feature: a feature's new studio
// overlay is added in its own folder. Every studio overlay takes the keyboard while it shows.

#include <cstdint>
#include <functional>
#include <list>
#include <utility>
#include <vector>

#include "desktop/frame/overlay_id.h"

class QWidget;

namespace tessomar_desktop {

class App;
struct Palette;

// Where an overlay stacks in the studio's layer, bottom to top. Only one studio overlay is open at
// a time; the bands place the open one against a question that stands on its own.
enum class OverlayBand : std::uint8_t {
  // The lists the author types into to pick a row: under the question.
  list,
  // A question about a change just made, shown on its own state whatever overlay is open.
  question,
  // The choosers, dialogs and panels, over the question.
  panel,
};

struct StudioOverlay {
  // The overlays it draws, one widget for all of them; none for a question with its own `shown`.
  std::vector<OverlayId> ids = {};
  OverlayBand band = OverlayBand::panel;
  // Whether it shows now. None: while one of `ids` is the open overlay.
  std::function<bool(const App&)> shown = {};
  // Makes its widget, a child of the studio's overlay layer, as the layer is made. None: another
  // view draws it (the card editor its history panel).
  std::function<QWidget*(QWidget* layer, App& app)> make = {};
  // Draws it from the state on every pass while it shows.
  std::function<void(QWidget& widget, const App& app, const Palette& pal)> render = {};
  // Escape while it is open: what its cancel does. None: it closes and the keyboard goes back to
  // the writing.
  std::function<void(App&)> escape = {};
  // It closes as the studio leaves the text for the wall or the stitched book.
  bool closes_off_text = false;
  // It closes as focus mode begins.
  bool closes_in_focus = false;
  // It stays open as another project comes in, as what opened it ended by installing one.
  bool stays_for_new_project = false;
};

// An overlay whose widget is made as `W(layer, app)` and drawn by `draw(W&, app, palette)`.
template <class W, class Draw>
StudioOverlay drawn_by(StudioOverlay overlay, Draw draw) {
  overlay.make = [](QWidget* layer, App& app) -> QWidget* { return new W(layer, app); };
  overlay.render = [draw = std::move(draw)](QWidget& widget, const App& app, const Palette& pal) {
    draw(static_cast<W&>(widget), app, pal);
  };
  return overlay;
}

class StudioOverlays {
 public:
  // Adds an overlay above those of its band added before it.
  void add(StudioOverlay overlay);
  // The overlays bottom to top; each stays where it is as others are added.
  const std::list<StudioOverlay>& stacked() const { return stacked_; }
  // The registration that draws `id`; null for none or an id no feature added.
  const StudioOverlay* find(OverlayId id) const;

 private:
  std::list<StudioOverlay> stacked_;
};

}  // namespace tessomar_desktop
