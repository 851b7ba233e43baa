#pragma once
// The cloud backup's section of the settings page, the storage category's second block.

#include "desktop/settings/settings_bodies.h"

namespace tessomar_desktop::cloud {

// The section: the backup pane, the cards kept twice and the last failed backup step; drawn from
// the backup's state and the time of the last backup.
settings_view::BodyPiece backup_section();

}  // namespace tessomar_desktop::cloud
