#pragma once
// The studio overlay of the library, added with its rules in library_window.cpp.

#include "desktop/frame/overlay_id.h"

namespace tessomar_desktop::library {

// The import's result: what the import noted of each item.
inline constexpr OverlayKind kImportResult{"import result"};

}  // namespace tessomar_desktop::library
