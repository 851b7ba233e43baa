// New cards and folders where the author works, and the inline rename of a node or the project.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/node_action.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace utf8 = tessomar_common::utf8;

namespace {

// The name a rename starts from and is compared with: the project's title for "_root".
std::optional<std::string> current_name(const App& app, const std::string& id) {
  if (id == kRootId) return app.session().project() ? app.session().project()->title() : std::string();
  const Card* node = app.session().card(id);
  if (!node) return std::nullopt;
  return node->title;
}

// The editor takes the keyboard when the card in it was named in its title, else the renamed row
// of the tree does.
void hand_on_keyboard_after_rename(App& app, const std::string& id, bool in_content) {
  if (in_content && app.save().state().editing_id == id && app.editing_is_file()) {
    app.studio().return_focus_to_writing();
    return;
  }
  if (id != kRootId && app.tree_shows(id)) app.cards.tree_cursor_id = id;
  app.cards.tree_focus_request += 1;
}

}  // namespace

void App::new_node_at(const NodePlace& place, bool folder) {
  if (!save().ensure_saved()) return;
  const std::string title(i18n::tr(folder ? "title.default_folder" : "title.default_card"));
  const std::string noun(i18n::tr(folder ? "noun.folder" : "noun.card"));
  if (!session().project()) return;
  const std::string format = session().project()->default_card_format();
  const tessomar_common::Result<std::string> made =
      place.after ? session().project()->add_card_after(*place.after, title, "", folder, format)
                  : session().project()->add_card_fmt(place.parent, title, "", folder, format);
  if (!made) {
    if (made.error().landed()) {
      session().reload();
      flash_err(i18n::trf("toast.created_but_not_recorded", {{"e", made.error().to_string()}}));
    } else {
      flash_err(i18n::trf("toast.create_node_failed", {{"what", noun}, {"e", made.error().to_string()}}));
    }
    notify();
    return;
  }
  const std::string id = made.value();
  session().reload();
  data::unfold_ancestors(session().state().list, cards.collapsed_ids, id);
  persist_tree_state();
  if (folder) {
    cards.selected_id = id;
    studio().scope_book_to(id);
    start_rename(id, false);
  } else {
    studio().select(id);
    start_rename(id, true);
  }
}

void App::start_rename(const std::string& id, bool in_content) {
  const std::optional<std::string> initial = current_name(*this, id);
  if (!initial) return;
  studio().exit_focus();
  if (!in_content) {
    shell().reveal_sidebar();
    cards.tree_folded = false;
    if (tree_filter_on() && !tree_shows(id)) clear_tree_filters();
    clear_multi_select();
    data::unfold_ancestors(session().state().list, cards.collapsed_ids, id);
    scroll_tree_to(id);
  }
  inputs.rename_input->set_text(*initial);
  cards.renaming = std::make_pair(id, in_content);
  shell().take_focus();
  cards.rename_focus_request += 1;
  notify();
}

void App::cancel_rename() {
  cards.renaming.reset();
  notify();
}

void App::commit_rename() {
  const std::optional<std::pair<std::string, bool>> pending = std::exchange(cards.renaming, std::nullopt);
  if (!pending) return;
  const std::string& id = pending->first;
  // Confirmed by Enter, the input still holds the keyboard, which must not fall to whatever is
  // next in the window once the input hides.
  const bool keyboard_here = inputs.rename_input->editor_widget()->hasFocus();
  const std::string name(utf8::trim(inputs.rename_input->text()));
  const std::string current = current_name(*this, id).value_or(std::string());
  if (name.empty()) {
    flash_err(i18n::tr("toast.rename_empty_rejected"));
  } else if (name != current && session().project()) {
    const tessomar_common::Status done =
        id == kRootId ? session().project()->set_title(name) : session().project()->rename(id, name);
    if (done) {
      session().reload();
      flash(i18n::tr("toast.renamed"));
    } else if (done.error().landed()) {
      // The file moved but the project's record could not follow: the list is read again so the
      // tree and the editor show the node where it now is.
      session().reload();
      flash_err(i18n::trf("toast.renamed_but_not_recorded", {{"e", done.error().to_string()}}));
    } else {
      flash_err(i18n::trf("toast.rename_failed", {{"e", done.error().to_string()}}));
    }
  }
  if (cards.tree_cursor_id && !tree_shows(*cards.tree_cursor_id)) cards.tree_cursor_id.reset();
  if (keyboard_here) hand_on_keyboard_after_rename(*this, id, pending->second);
  notify();
}

}  // namespace tessomar_desktop
