// The recent cards, the jump history's reset and the key of the caret memory.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/cards/nav_history.h"

namespace tessomar_desktop {

void App::remember_recent(const std::string& id) { nav::remember_recent(recent_ids, id); }

void App::clear_nav_history() {
  nav_back.clear();
  nav_forward.clear();
  recent_ids.clear();
  nav_in_progress = false;
}

void App::nav_go(bool back) {
  if (!project || renaming || !ensure_saved()) return;
  const std::optional<std::string> current = editing_id;
  const std::optional<std::string> selected_before = selected_id;
  std::vector<std::string>& from = back ? nav_back : nav_forward;
  std::vector<std::string>& other = back ? nav_forward : nav_back;
  std::string target;
  for (;;) {
    if (from.empty()) {
      flash(i18n::tr(back ? "toast.nav_no_back" : "toast.nav_no_forward"));
      return;
    }
    target = std::move(from.back());
    from.pop_back();
    if (target != current && nav_known.count(target)) break;
  }
  nav_in_progress = true;
  const bool opened = select(target);
  nav_in_progress = false;
  if (opened) {
    if (current) nav::push_capped(other, *current);
    return;
  }
  from.push_back(target);
  selected_id = selected_before;
  notify();
}

std::optional<std::pair<std::string, std::string>> App::cursor_memory_key(const std::string& id) const {
  if (!project) return std::nullopt;
  return std::make_pair(tessomar_common::utf8::lossy(project->root().string()), id);
}

}  // namespace tessomar_desktop
