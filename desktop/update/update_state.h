#pragma once
// The self-update: the release found and the build staged for installing.

#include <optional>
#include <string>

namespace tessomar_desktop {

// A release of the update manifest; what it holds comes with the self-update.
struct Release {};

struct UpdateState {
  std::optional<Release> release;
  std::optional<std::string> staged_path;
  std::optional<std::string> note;
  std::optional<std::string> error;
  bool busy = false;
};

}  // namespace tessomar_desktop
