#pragma once
// The rows of the studio's project switcher: a few recent projects of the library, with the open
// project always listed, first when the library's first rows do not already hold it.

#include <string>
#include <vector>

#include "workspace/projects_meta.h"

namespace tessomar_desktop::palette {

struct SwitcherRow {
  std::string root;
  std::string title;
  bool open = false;
  bool operator==(const SwitcherRow&) const = default;
};

// The project open in the studio, as the switcher compares it.
struct OpenProjectRow {
  std::string key;   // its root key, as the library's keys are made
  std::string root;  // its root folder as text
  std::string title;
};

// At most 4 rows from the first library rows (`rows` and `keys` index-aligned, walked as far as
// the shorter goes). When none of them is the open project, rows with its root are dropped, at most
// 3 kept, and the open project goes in front.
std::vector<SwitcherRow> switcher_rows(const std::vector<tessomar_workspace::projects::ProjectMeta>& rows,
                                       const std::vector<std::string>& keys, const OpenProjectRow* open);

}  // namespace tessomar_desktop::palette
