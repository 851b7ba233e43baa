#pragma once
// The version timeline of the open project, kept by the companion.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

// One saved moment of the timeline; what it holds comes with the timeline.
struct Moment {};

struct TimelineState {
  // Whether the open project keeps a timeline; unknown until the companion said.
  std::optional<bool> on;
  std::unordered_set<std::string> enabling;
  std::vector<Moment> moments;
  std::vector<std::pair<std::string, std::string>> history_rows;
  std::unordered_set<std::string> checkpoint_roots;
  std::unordered_set<std::string> checkpoint_marks;
  std::optional<Instant> last_auto_checkpoint;
  std::uint32_t edits_since_checkpoint = 0;
  Generation generation = 0;
  bool checkpoint_running = false;
  bool loading = false;
};

}  // namespace tessomar_desktop
