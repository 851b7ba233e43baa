/*
 * Copies the first library rows, marking the open project by its key, and rebuilds the list around
 * that project only when no copied row was marked.
 */
#include "desktop/palette/switcher_rows.h"

#include <algorithm>

namespace tessomar_desktop::palette {

std::vector<SwitcherRow> switcher_rows(const std::vector<tessomar_workspace::projects::ProjectMeta>& rows,
                                       const std::vector<std::string>& keys, const OpenProjectRow* open) {
  constexpr std::size_t kShown = 4;
  std::vector<SwitcherRow> out;
  const std::size_t n = std::min({rows.size(), keys.size(), kShown});
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({rows[i].root, rows[i].title, open != nullptr && keys[i] == open->key});
  }
  if (open == nullptr || std::any_of(out.begin(), out.end(), [](const SwitcherRow& r) { return r.open; })) return out;
  // A row can have the open project's root under a different key; left in, the project would be
  // listed twice.
  std::erase_if(out, [open](const SwitcherRow& r) { return r.root == open->root; });
  // With A, B, C, D copied and E open, D is dropped and the result is E, A, B, C.
  if (out.size() > kShown - 1) out.resize(kShown - 1);
  out.insert(out.begin(), SwitcherRow{open->root, open->title, true});
  return out;
}

}  // namespace tessomar_desktop::palette
