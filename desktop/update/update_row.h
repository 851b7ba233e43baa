#pragma once
// The software update's row of the settings page, in its about category.

#include "desktop/settings/settings_bodies.h"

namespace tessomar_desktop::update {

// The row: what the update state allows next, as one text and at most one link; drawn from the
// update's state.
settings_view::BodyPiece update_row();

}  // namespace tessomar_desktop::update
