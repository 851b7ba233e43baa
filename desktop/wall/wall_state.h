#pragma once
// The card wall's state: the folder it shows, the column count it was last laid out with, and its
// scroll.

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

struct WallState {
  // The folder the wall shows; none for the top level.
  std::optional<std::string> folder_id;
  std::optional<std::uint64_t> columns;
  ScrollHandle scroll;
};

}  // namespace tessomar_desktop
