// The tree state that survives a restart, the card list read again after a tree edit, and what
// the edited card tells of where new cards go.

#include "common/card_format.h"
#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/reload_after_edit.h"
#include "desktop/frame/frame.h"
#include "desktop/save/save.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

using cards::Cards;

// Collapsed ids are joined by line breaks, with none before the first. When nothing is collapsed
// the empty string is still written, replacing the earlier list. The project's root is part of
// both keys, so projects do not share their tree state.
void Cards::persist_tree_state() {
  if (!app().session().project()) return;
  std::string joined;
  for (const std::string& id : state_.collapsed_ids) {
    if (!joined.empty()) joined.push_back('\n');
    joined += id;
  }
  const std::string root = session::root_key(app().session().project()->root());
  store_bookkeeping(app(), "tree_collapsed:" + root, joined);
  store_bookkeeping(app(), "tree_trash_open:" + root, state_.trash_open ? "1" : "0");
}

void reload_after_tree_edit(App& app) {
  // Read before the reload, which may end the editing; only a card lost that way leads to clear(),
  // not a reload with none open.
  const bool was_editing = app.save().state().editing_id.has_value();
  app.session().reload();
  if (was_editing && !app.save().state().editing_id) app.save().clear();
}

// On the wall the edited card plays no part. Elsewhere none is also the answer when the edited id
// has no card in the session.
std::optional<std::string> Cards::active_parent() const {
  if (app().frame().state().mode == StudioMode::wall) return studio_facts().wall_folder;
  if (!app().save().state().editing_id) return std::nullopt;
  const Card* edited = app().session().card(*app().save().state().editing_id);
  return edited ? edited->parent : std::nullopt;
}

bool Cards::editing_is_file() const {
  if (!app().save().state().editing_id) return false;
  const Card* edited = app().session().card(*app().save().state().editing_id);
  return edited && edited->kind == tessomar_project::NodeKind::file;
}

}  // namespace tessomar_desktop
