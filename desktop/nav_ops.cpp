// The recent cards, the jump history's reset and the key of the caret memory.

#include "common/utf8.h"
#include "desktop/app.h"
#include "desktop/nav_history.h"

namespace tessomar_desktop {

void App::remember_recent(const std::string& id) { nav::remember_recent(recent_ids, id); }

void App::clear_nav_history() {
  nav_back.clear();
  nav_forward.clear();
  recent_ids.clear();
  nav_in_progress = false;
}

std::optional<std::pair<std::string, std::string>> App::光标记忆键(const std::string& id) const {
  if (!project) return std::nullopt;
  return std::make_pair(tessomar_common::utf8::lossy(project->root().string()), id);
}

}  // namespace tessomar_desktop
