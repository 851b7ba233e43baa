// The trash page's projects and its pager, the sidebar trash's pop-over, the confirmation of a
// permanent deletion and the deletion itself, and the restore of a project from the projects-root
// trash.

#include <algorithm>
#include <filesystem>
#include <utility>
#include <variant>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/trash_rules.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "project/card_trash.h"
#include "workspace/project_trash.h"

namespace tessomar_desktop::library {

namespace {

// The open project's folder as the card trash names it; none while no project is open.
std::optional<std::string> open_root(const App& app) {
  if (!app.session().project()) return std::nullopt;
  return app.session().project()->root().string();
}

}  // namespace

// Reads the projects trash again and keeps the page within the new list. With five rows to a page,
// going from 6 projects to 5 while on page 1 brings the pager back to page 0.
void Library::refresh_trash() {
  ProjectTrashState& trash = state_.trash;
  auto projects = tessomar_workspace::project_trash_list();
  // A list that cannot be read is shown as empty; no error is reported here.
  trash.projects = projects ? std::move(projects.value()) : std::vector<TrashedProject>{};
  trash.projects_page = std::min(trash.projects_page, trash_last_page(trash.projects.size()));
  changed();
}

// Pages count from 0 and a number past the end lands on the last page. Nothing is announced when
// the page stays the same.
void Library::goto_trash_page(std::uint64_t page) {
  ProjectTrashState& trash = state_.trash;
  const std::uint64_t target = std::min(page, trash_last_page(trash.projects.size()));
  if (target == trash.projects_page) return;
  trash.projects_page = target;
  changed();
}

// Only records what is to be deleted, replacing any earlier question. The deletion waits for
// confirm_purge, and cancel_purge drops it.
void Library::ask_purge(TrashScope scope) {
  state_.trash.purge = std::move(scope);
  changed();
}

void Library::cancel_purge() {
  if (!state_.trash.purge) return;
  state_.trash.purge.reset();
  changed();
}

void Library::confirm_purge() {
  if (!state_.trash.purge) return;
  // The pending scope is taken out before the work starts, so a second confirmation finds nothing
  // and returns at once.
  const TrashScope scope = *std::exchange(state_.trash.purge, std::nullopt);
  changed();
  const bool whole_list =
      std::holds_alternative<trash_scope::AllProjects>(scope) || std::holds_alternative<trash_scope::AllCards>(scope);
  const char* failure_key = whole_list ? "toast.trash_purge_failed" : "toast.trash_rm_one_failed";
  // The first function does the deletion and yields either a count or a finished error text; the
  // second gets that outcome and updates the window. The scope is captured by value because this
  // method returns before the work is done.
  app().run_in_background(
      [scope]() -> std::variant<std::size_t, std::string> {
        tessomar_common::Result<std::size_t> done = purge_trash(scope);
        if (!done) return i18n::error_text(done.error());
        return *done;
      },
      [this, failure_key](App& app, std::variant<std::size_t, std::string> outcome) {
        if (const auto* error = std::get_if<std::string>(&outcome)) {
          app.flash_err(i18n::trf(failure_key, {{"e", *error}}));
          return;
        }
        // The scope may have named projects or cards, so both lists go back to their first page
        // and are read again.
        state_.trash.projects_page = 0;
        refresh_trash();
        app.cards().goto_trash_card_page(0);
        app.cards().refresh_trash();
        app.flash(i18n::trf("toast.trash_purged", {{"n", std::to_string(std::get<std::size_t>(outcome))}}));
      });
}

void Library::restore_project(const std::string& trash_dir) {
  app().run_in_background(
      [trash_dir]() -> Fallible<void> {
        tessomar_common::Result<std::filesystem::path> restored = tessomar_workspace::project_trash_restore(trash_dir);
        if (!restored) return Failure::of(FailureKind::not_written, i18n::error_text(restored.error()));
        return {};
      },
      [this](App& app, Fallible<void> restored) {
        if (!restored) {
          app.flash_err(i18n::trf("toast.project_restore_failed", {{"e", restored.error().message}}));
          return;
        }
        // A restored project leaves the trash and joins the library, so both lists have to be read
        // again.
        refresh();
        refresh_trash();
        app.cards().refresh_trash();
        app.flash(i18n::tr("toast.project_restored"));
      });
}

// An entry in on makes the pop-over act on that one card; nullopt makes it act on the trash as a
// whole. While another menu or a window dialog is open the call does nothing.
void Library::open_trash_menu(std::optional<TrashMenuEntry> on, float x, float y) {
  App& a = app();
  // The pop-over itself does not count as in the way of its own replacement.
  const MenusState& open_menus = a.shell().menus();
  const bool blocked = (open_menus.open && !open_menus.is_open<TrashMenu>()) || a.shell().window_dialog_open();
  if (blocked) return;
  a.shell().open_popup(TrashMenu{{x, y}, std::move(on)});
}

void Library::close_trash_menu() {
  // close_popup tells whether this pop-over was open, so closing it twice announces one change.
  if (app().shell().close_popup<TrashMenu>()) changed();
}

void Library::trash_menu_toggle_node() {
  app().shell().close_popup<TrashMenu>();
  app().cards().toggle_trash_node();
}

void Library::trash_menu_purge_cards() {
  app().shell().close_popup<TrashMenu>();
  // ask_purge announces the change itself, hence the early return. With no project open there is
  // nothing to ask, and the changed call below only covers the closed pop-over.
  if (std::optional<std::string> root = open_root(app())) {
    ask_purge(trash_scope::AllCards{*root});
    return;
  }
  changed();
}

namespace {

// The entry the open pop-over names, taking the pop-over down.
std::optional<TrashMenuEntry> take_entry(App& app) {
  const TrashMenu* menu = app.shell().menus().get<TrashMenu>();
  // The entry is copied before the pop-over closes, because menu points into the shell's state.
  // The result is empty both when no pop-over is open and when it was opened on the whole trash,
  // and the callers then do nothing.
  std::optional<TrashMenuEntry> on = menu ? menu->on : std::nullopt;
  app.shell().close_popup<TrashMenu>();
  app.library().changed();
  return on;
}

}  // namespace

void Library::trash_menu_restore() {
  if (std::optional<TrashMenuEntry> on = take_entry(app())) app().cards().do_trash_restore(on->entry);
}

void Library::trash_menu_purge_entry() {
  if (std::optional<TrashMenuEntry> on = take_entry(app())) {
    // This only raises the confirmation; the card stays in the trash until confirm_purge runs.
    ask_purge(trash_scope::OneCard{on->root, on->entry, on->name});
  }
}

void Library::trash_menu_reveal() {
  if (std::optional<TrashMenuEntry> on = take_entry(app())) {
    // The path is built from the root stored in the entry, not from the project open at this
    // moment.
    app().shell().reveal_path((tessomar_project::restore::trash_dir_at(on->root) / on->entry).string());
  }
}

}  // namespace tessomar_desktop::library
