// The recent cards, the jump history's reset and the key of the caret memory.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/cards/nav_history.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

void App::remember_recent(const std::string& id) { nav::remember_recent(nav.recent_ids, id); }

void App::clear_nav_history() {
  nav.back.clear();
  nav.forward.clear();
  nav.recent_ids.clear();
  nav.in_progress = false;
}

void App::nav_go(bool back) {
  if (!session().project() || cards.renaming || !save().ensure_saved()) return;
  const std::optional<std::string> current = save().state().editing_id;
  const std::optional<std::string> selected_before = cards.selected_id;
  std::vector<std::string>& from = back ? nav.back : nav.forward;
  std::vector<std::string>& other = back ? nav.forward : nav.back;
  std::string target;
  for (;;) {
    if (from.empty()) {
      flash(i18n::tr(back ? "toast.nav_no_back" : "toast.nav_no_forward"));
      return;
    }
    target = std::move(from.back());
    from.pop_back();
    if (target == current) continue;
    // The history lands only on the file cards of the list as it stands now.
    const Card* listed = session().card(target);
    if (listed != nullptr && listed->kind == tessomar_project::NodeKind::file) break;
  }
  nav.in_progress = true;
  const bool opened = studio().select(target);
  nav.in_progress = false;
  if (opened) {
    if (current) nav::push_capped(other, *current);
    return;
  }
  from.push_back(target);
  cards.selected_id = selected_before;
  notify();
}

std::optional<std::pair<std::string, std::string>> App::cursor_memory_key(const std::string& id) const {
  if (!session().project()) return std::nullopt;
  return std::make_pair(tessomar_common::utf8::lossy(session().project()->root().string()), id);
}

}  // namespace tessomar_desktop
