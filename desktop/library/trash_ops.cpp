// The trash page's pagers, the sidebar trash's pop-over, the confirmation of a permanent deletion
// and the deletion itself, and the restore of a project from the projects-root trash.

#include <algorithm>
#include <filesystem>
#include <utility>
#include <variant>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/trash_rules.h"
#include "desktop/session/session.h"
#include "project/card_trash.h"
#include "workspace/project_trash.h"

namespace tessomar_desktop {

namespace {

void goto_page(App& app, std::uint64_t& stored, std::size_t n, std::uint64_t page) {
  const std::uint64_t target = std::min(page, library::trash_last_page(n));
  if (target == stored) return;
  stored = target;
  app.notify();
}

// The open project's folder as the card trash names it; none while no project is open.
std::optional<std::string> open_root(const App& app) {
  if (!app.session().project()) return std::nullopt;
  return app.session().project()->root().string();
}

}  // namespace

void App::goto_trash_proj_page(std::uint64_t page) { goto_page(*this, trash.projects_page, trash.projects.size(), page); }

void App::goto_trash_card_page(std::uint64_t page) { goto_page(*this, trash.cards_page, trash.cards.size(), page); }

void App::ask_trash_purge(TrashScope scope) {
  trash.purge = std::move(scope);
  notify();
}

void App::cancel_trash_purge() {
  if (!trash.purge) return;
  trash.purge.reset();
  notify();
}

void App::confirm_trash_purge() {
  if (!trash.purge) return;
  const TrashScope scope = *std::exchange(trash.purge, std::nullopt);
  notify();
  const bool whole_list =
      std::holds_alternative<trash_scope::AllProjects>(scope) || std::holds_alternative<trash_scope::AllCards>(scope);
  const char* failure_key = whole_list ? "toast.trash_purge_failed" : "toast.trash_rm_one_failed";
  run_in_background(
      [scope]() -> std::variant<std::size_t, std::string> {
        tessomar_common::Result<std::size_t> done = library::purge_trash(scope);
        if (!done) return i18n::error_text(done.error());
        return *done;
      },
      [failure_key](App& app, std::variant<std::size_t, std::string> outcome) {
        if (const auto* error = std::get_if<std::string>(&outcome)) {
          app.flash_err(i18n::trf(failure_key, {{"e", *error}}));
          return;
        }
        app.trash.projects_page = 0;
        app.trash.cards_page = 0;
        app.refresh_trash();
        app.flash(i18n::trf("toast.trash_purged", {{"n", std::to_string(std::get<std::size_t>(outcome))}}));
      });
}

void App::do_project_trash_restore(const std::string& trash_dir) {
  run_in_background(
      [trash_dir]() -> std::optional<std::string> {
        tessomar_common::Result<std::filesystem::path> restored = tessomar_workspace::project_trash_restore(trash_dir);
        if (!restored) return i18n::error_text(restored.error());
        return std::nullopt;
      },
      [](App& app, std::optional<std::string> error) {
        if (error) {
          app.flash_err(i18n::trf("toast.project_restore_failed", {{"e", *error}}));
          return;
        }
        app.refresh_home();
        app.refresh_trash();
        app.flash(i18n::tr("toast.project_restored"));
      });
}

void App::open_trash_menu(std::optional<TrashMenuEntry> on, float x, float y) {
  // The pop-over itself does not count as in the way of its own replacement.
  std::optional<OpenMenu> open_before = menus.open;
  if (menus.is_open<TrashMenu>()) menus.open.reset();
  const bool blocked = other_overlay_open();
  menus.open = std::move(open_before);
  if (blocked) return;
  open_one_menu(TrashMenu{{x, y}, std::move(on)});
}

void App::close_trash_menu() {
  if (menus.close<TrashMenu>()) notify();
}

void App::trash_menu_toggle_node() {
  menus.close<TrashMenu>();
  cards.trash_open = !cards.trash_open;
  if (cards.trash_open) refresh_trash();
  persist_tree_state();
  notify();
}

void App::trash_menu_purge_cards() {
  menus.close<TrashMenu>();
  if (std::optional<std::string> root = open_root(*this)) {
    ask_trash_purge(trash_scope::AllCards{*root});
    return;
  }
  notify();
}

namespace {

// The entry the open pop-over names, taking the pop-over down.
std::optional<TrashMenuEntry> take_entry(App& app) {
  const TrashMenu* menu = app.menus.get<TrashMenu>();
  std::optional<TrashMenuEntry> on = menu ? menu->on : std::nullopt;
  app.menus.close<TrashMenu>();
  app.notify();
  return on;
}

}  // namespace

void App::trash_menu_restore() {
  if (std::optional<TrashMenuEntry> on = take_entry(*this)) do_trash_restore(on->entry);
}

void App::trash_menu_purge_entry() {
  if (std::optional<TrashMenuEntry> on = take_entry(*this)) {
    ask_trash_purge(trash_scope::OneCard{on->root, on->entry, on->name});
  }
}

void App::trash_menu_reveal() {
  if (std::optional<TrashMenuEntry> on = take_entry(*this)) {
    reveal_path((tessomar_project::restore::trash_dir_at(on->root) / on->entry).string());
  }
}

}  // namespace tessomar_desktop
