// New cards and folders where the author works, and the inline rename of a node or the project.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/node_action.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

using cards::Cards;

namespace utf8 = tessomar_common::utf8;

namespace {

// The name a rename starts from and is compared with: the project's title for "_root".
std::optional<std::string> current_name(const App& app, const std::string& id) {
  if (id == kRootId) return app.session().project() ? app.session().project()->title() : std::string();
  const Card* node = app.session().card(id);
  if (!node) return std::nullopt;
  return node->title;
}

}  // namespace

void Cards::hand_on_keyboard_after_rename(const std::string& id, bool in_content) {
  if (in_content && app().save().state().editing_id == id && editing_is_file()) {
    app().frame().return_focus_to_writing();
    return;
  }
  if (id != kRootId && tree_shows(id)) state_.tree_cursor_id = id;
  state_.tree_focus_request += 1;
}

void Cards::new_node_at(const NodePlace& place, bool folder) {
  if (!app().save().ensure_saved()) return;
  const std::string title(i18n::tr(folder ? "title.default_folder" : "title.default_card"));
  const std::string noun(i18n::tr(folder ? "noun.folder" : "noun.card"));
  if (!app().session().project()) return;
  const std::string format = app().session().project()->default_card_format();
  const tessomar_common::Result<std::string> made =
      place.after ? app().session().project()->add_card_after(*place.after, title, "", folder, format)
                  : app().session().project()->add_card_fmt(place.parent, title, "", folder, format);
  if (!made) {
    if (made.error().landed()) {
      app().session().reload();
      app().flash_err(i18n::trf("toast.created_but_not_recorded", {{"e", i18n::error_text(made.error())}}));
    } else {
      app().flash_err(i18n::trf("toast.create_node_failed", {{"what", noun}, {"e", i18n::error_text(made.error())}}));
    }
    changed();
    return;
  }
  const std::string id = made.value();
  app().session().reload();
  data::unfold_ancestors(app().session().state().list, state_.collapsed_ids, id);
  persist_tree_state();
  if (folder) {
    state_.selected_id = id;
    scope_book_to(id);
    start_rename(id, false);
  } else {
    app().frame().requests().open_node(id);
    start_rename(id, true);
  }
}

void Cards::start_rename(const std::string& id, bool in_content) {
  const std::optional<std::string> initial = current_name(app(), id);
  if (!initial) return;
  app().frame().exit_focus();
  if (!in_content) {
    app().shell().reveal_sidebar();
    state_.tree_folded = false;
    if (tree_filter_on() && !tree_shows(id)) clear_tree_filters();
    clear_multi_select();
    data::unfold_ancestors(app().session().state().list, state_.collapsed_ids, id);
    scroll_tree_to(id);
  }
  rename_input_->set_text(*initial);
  state_.renaming = std::make_pair(id, in_content);
  app().shell().take_focus();
  state_.rename_focus_request += 1;
  changed();
}

void Cards::cancel_rename() {
  const std::optional<std::pair<std::string, bool>> pending = std::exchange(state_.renaming, std::nullopt);
  if (!pending) return;
  // Escape gives the keyboard back where Enter would: once the input hides, nothing would hold it.
  if (rename_input_->editor_widget()->hasFocus()) hand_on_keyboard_after_rename(pending->first, pending->second);
  changed();
}

void Cards::commit_rename() {
  const std::optional<std::pair<std::string, bool>> pending = std::exchange(state_.renaming, std::nullopt);
  if (!pending) return;
  const std::string& id = pending->first;
  // Confirmed by Enter, the input still holds the keyboard, which must not fall to whatever is
  // next in the window once the input hides.
  const bool keyboard_here = rename_input_->editor_widget()->hasFocus();
  const std::string name(utf8::trim(rename_input_->text()));
  const std::string current = current_name(app(), id).value_or(std::string());
  if (name.empty()) {
    app().flash_err(i18n::tr("toast.rename_empty_rejected"));
  } else if (name != current && app().session().project()) {
    const tessomar_common::Status done =
        id == kRootId ? app().session().project()->set_title(name) : app().session().project()->rename(id, name);
    if (done) {
      app().session().reload();
      app().flash(i18n::tr("toast.renamed"));
    } else if (done.error().landed()) {
      // The file moved but the project's record could not follow: the list is read again so the
      // tree and the editor show the node where it now is.
      app().session().reload();
      app().flash_err(i18n::trf("toast.renamed_but_not_recorded", {{"e", i18n::error_text(done.error())}}));
    } else {
      app().flash_err(i18n::trf("toast.rename_failed", {{"e", i18n::error_text(done.error())}}));
    }
  }
  if (state_.tree_cursor_id && !tree_shows(*state_.tree_cursor_id)) state_.tree_cursor_id.reset();
  if (keyboard_here) hand_on_keyboard_after_rename(id, pending->second);
  changed();
}

}  // namespace tessomar_desktop
