#pragma once
// What the features show over the window, each added by its own feature once every feature is
// built (`Feature::add_to_window`): the window-level dialogs, menus and notices, where each stacks,
// whether it owns the keyboard while it shows and what Escape does on it, and the steps Escape
// takes where no surface shows. The root frame makes, stacks, draws and shows the surfaces from
// here, the keyboard owner and Escape read them here, so none of them names a feature: a feature's
// new dialog is added in its own folder.

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <list>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

class App;

// Who has the keyboard while a surface shows over the card.
enum class SurfaceKeys {
  // Every key typed while it shows is its own, never the card's.
  takes,
  // The author types on in the card while it shows.
  leaves_to_card,
};

// Where a surface stacks, bottom to top. Surfaces of one band stack in the order they were added:
// the features in their declared order, each feature's in the order it adds them.
enum class SurfaceBand : std::uint8_t {
  // A screen's own dialogs, under everything the window raises over them.
  page,
  // What waits for the author's answer as a project opens.
  offer,
  // What tells and asks nothing.
  notice,
  // The small pop-up menus, one open at a time.
  menu,
  // Dialogs opened from a menu, a tile or a toolbar, above the menus.
  dialog,
  // The confirmations and the progress of a job over a whole project or the projects folder.
  job,
};

struct Surface {
  // What the tests and the keyboard table call it.
  std::string_view name = {};
  SurfaceBand band = SurfaceBand::dialog;
  SurfaceKeys keys = SurfaceKeys::takes;
  // Whether it shows now: its own state, and the screen or account it needs.
  std::function<bool(const App&)> shown = {};
  // Makes its widget, a child of `root`: on its first show, as a start that made every dialog ahead
  // spent longer on them than on the page it shows, or as the window is made (`at_start`).
  std::function<QWidget*(QWidget* root, App& app)> make = {};
  bool at_start = false;
  // Draws it from the state on every pass once it is made, shown or not (a closed dialog drops what
  // was typed into it).
  std::function<void(QWidget& widget, const App& app, const Palette& pal)> render = {};
  // Escape while it shows: its cancel, through the same operation, which may refuse while a save
  // or a job runs; Escape goes no further either way. None: a surface with no cancel (a notice, an
  // offer waiting for one of its answers, a running job's progress) or one that closes only by a
  // click, and Escape goes on below it.
  std::function<void(App&)> escape = {};
  // Whether Escape finds it open, where that is more than `shown`: a dialog open while what it
  // shows is still being read. None: while it shows.
  std::function<bool(const App&)> open = {};
  // Where it goes in the root. None: it covers the root and places its own box inside.
  std::function<void(QWidget& widget, const QRect& root)> place = {};
};

// A surface made as `W(root, app)` on its first show and drawn by `draw(W&, app, palette)`.
template <class W, class Draw>
Surface made_on_show(Surface surface, Draw draw) {
  surface.make = [](QWidget* root, App& app) -> QWidget* { return new W(root, app); };
  surface.render = [draw = std::move(draw)](QWidget& widget, const App& app, const Palette& pal) {
    draw(static_cast<W&>(widget), app, pal);
  };
  return surface;
}

// A window of its own a feature shows beside the main window, never over its card: made as the
// window is and drawn on every pass, it shows, hides, places and brings itself forward, and keeps
// its own keyboard. The root stacks, raises, places and marks none of it: raising or resizing a
// window of its own would move it on the author's desktop and pull it in front of whatever they
// work in. Nor does the root hand it a first field: the window takes the keyboard itself as it
// comes forward, with the keys typed since it was called up.
struct OwnWindow {
  std::string_view name = {};
  // Makes it with `root` as its owner, so it goes with the main window.
  std::function<QWidget*(QWidget* root, App& app)> make = {};
  std::function<void(QWidget& widget, const App& app)> render = {};
};

// What the window measured on a render pass, before anything is drawn.
struct WindowMeasure {
  // The root's width, in logical pixels.
  double width = 0;
  // Device pixels per logical pixel.
  double scale = 1;
};

// Where Escape goes when no popover took it and no surface shows, in this order.
enum class EscapeStep : std::uint8_t {
  // Drawn in place and before every surface: a popover, a rename in progress.
  in_place,
  // The screen's own answer (a new chat on the chat page).
  page,
  // The studio's overlay.
  overlay,
  // A batch's receipt, then its selection.
  batch,
  // The panels beside the text.
  panel,
  // A mode the text is written in (focus mode).
  mode,
  // The cards picked together.
  selection,
};

class Surfaces {
 public:
  // Adds a surface above those of its band added before it.
  void add(Surface surface);
  // Adds an Escape step: `handle` answers true when it closed something, and Escape stops there.
  void on_escape(EscapeStep step, std::function<bool(App&)> handle);
  // Adds what a feature takes from the window's measures on every pass, before anything is drawn;
  // the steps run in the order they were added.
  void on_measure(std::function<void(App&, const WindowMeasure&)> step) { measures_.push_back(std::move(step)); }
  // Adds a window of its own, drawn after the surfaces.
  void add_window(OwnWindow window) { windows_.push_back(std::move(window)); }

  // The surfaces bottom to top; each stays where it is as others are added.
  const std::list<Surface>& stacked() const { return stacked_; }
  // The windows of their own, in the order they were added; each stays where it is.
  const std::list<OwnWindow>& windows() const { return windows_; }
  // Escape as the author pressed it: the steps drawn in place, the surfaces shown topmost first,
  // then the other steps in their order. True when something took it.
  bool escape(App& app) const;
  // Hands what the window measured to the features that follow it.
  void measure(App& app, const WindowMeasure& measured) const;

 private:
  std::list<Surface> stacked_;
  std::list<OwnWindow> windows_;
  std::vector<std::function<void(App&, const WindowMeasure&)>> measures_;
  std::vector<std::pair<EscapeStep, std::function<bool(App&)>>> steps_;
};

}  // namespace tessomar_desktop
