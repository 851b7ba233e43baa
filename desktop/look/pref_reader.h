#pragma once
// How the window reads its preferences: one stored text of the active profile by its key.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessomar_desktop {

// Reads one preference of the active profile; every failure reads as an absent key.
using PrefGet = std::function<std::optional<std::string>(std::string_view key)>;

}  // namespace tessomar_desktop
