#pragma once
// Who has the keyboard while a surface shows over the card: the one place that decides it for every
// surface the window has, the overlays of the root frame by their slot and the studio's by their
// kind. Each switch names every surface and has no default, so a surface added later does not build
// until it is decided here; the root frame and the studio's overlay layer mark what takes the
// keyboard as a modal area (`ui::mark_modal`), and the key dispatcher then hands it every key meant
// for the card behind. The side panels beside the card (the statistics panel, which follows the
// text as it is typed, the AI panel, the reference card) are no surface over it: they leave the
// keyboard to the card.

#include "desktop/app/app_types.h"
#include "desktop/views/root_view.h"

namespace tessomar_desktop {

enum class SurfaceKeys {
  // Every key typed while it shows is its own, never the card's.
  takes,
  // The author types on in the card while it shows.
  leaves_to_card,
};

SurfaceKeys keys_of(OverlaySlot slot);
SurfaceKeys keys_of(StudioOverlay overlay);

// Escape on a window-level surface while it is open: what its cancel (or close) does, through the
// same operation, which refuses while a save or a job runs. True when the surface was open, so
// Escape goes no further even when the operation refused. Surfaces with no cancel (the toast, the
// recovery offer that waits for an answer, the progress of a running job) and a project's menu,
// settings and deletion confirmation, which close only by a click, stay: false.
bool escape_closes(App& app, OverlaySlot slot);

}  // namespace tessomar_desktop
