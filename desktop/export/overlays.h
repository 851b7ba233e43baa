#pragma once
// The studio overlay of the export: the export dialog.

#include "desktop/frame/overlay_id.h"

namespace tessomar_desktop::exports {

inline constexpr OverlayKind kExportDialog{"export dialog"};

}  // namespace tessomar_desktop::exports
