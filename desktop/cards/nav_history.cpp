/*
 * Edits the id lists behind card jumps in place: the history lists shed their oldest entry from
 * the front, the recent list its oldest from the back.
 */
#include "desktop/cards/nav_history.h"

#include <algorithm>

namespace tessomar_desktop::nav {

void push_capped(std::vector<std::string>& list, const std::string& id) {
  list.push_back(id);
  if (list.size() > kHistoryCap) list.erase(list.begin());
}

void fork_record(std::vector<std::string>& back, std::vector<std::string>& forward,
                 const std::optional<std::string>& from, const std::string& to) {
  if (from && *from == to) return;
  if (from) push_capped(back, *from);
  // Empties even without a `from`: a new jump ends the forward path.
  forward.clear();
}

void remember_recent(std::vector<std::string>& recent, const std::string& id) {
  recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
  recent.insert(recent.begin(), id);
  if (recent.size() > kRecentCap) recent.resize(kRecentCap);
}

}  // namespace tessomar_desktop::nav
