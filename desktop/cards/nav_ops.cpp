// The recent cards, the jump history's reset and the key of the caret memory.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/cards/nav_history.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

using cards::Cards;

void Cards::remember_recent(const std::string& id) { nav::remember_recent(state_.nav.recent_ids, id); }

void Cards::clear_nav_history() {
  state_.nav.back.clear();
  state_.nav.forward.clear();
  state_.nav.recent_ids.clear();
  state_.nav.in_progress = false;
}

// Steps through the history. With C open and back holding A, B, C, going back drops C, opens B,
// leaves A in back and pushes C onto forward.
void Cards::nav_go(bool back) {
  if (!app().session().project() || state_.renaming || !app().save().ensure_saved()) return;
  const std::optional<std::string> current = app().save().state().editing_id;
  const std::optional<std::string> selected_before = state_.selected_id;
  std::vector<std::string>& from = back ? state_.nav.back : state_.nav.forward;
  std::vector<std::string>& other = back ? state_.nav.forward : state_.nav.back;
  std::string target;
  for (;;) {
    if (from.empty()) {
      app().flash(i18n::tr(back ? "toast.nav_no_back" : "toast.nav_no_forward"));
      return;
    }
    target = std::move(from.back());
    from.pop_back();
    // Entries for the open card, for cards no longer listed and for folders are dropped for good,
    // not kept for a later step.
    if (target == current) continue;
    // The history lands only on the file cards of the list as it stands now.
    const Card* listed = app().session().card(target);
    if (listed != nullptr && listed->kind == tessomar_project::NodeKind::file) break;
  }
  // Set only around the open, so that code reached through it can tell a history step from a fresh
  // jump.
  state_.nav.in_progress = true;
  const bool opened = app().frame().requests().open_node(target);
  state_.nav.in_progress = false;
  if (opened) {
    if (current) nav::push_capped(other, *current);
    return;
  }
  // The card did not open: its entry returns to the end of the list so the same step can be tried
  // again, and the former selection is restored.
  from.push_back(target);
  state_.selected_id = selected_before;
  changed();
}

// Pairs the project root with the card id, so equal ids in two projects keep separate entries.
std::optional<std::pair<std::string, std::string>> Cards::cursor_memory_key(const std::string& id) const {
  if (!app().session().project()) return std::nullopt;
  return std::make_pair(tessomar_common::utf8::lossy(app().session().project()->root().string()), id);
}

}  // namespace tessomar_desktop
