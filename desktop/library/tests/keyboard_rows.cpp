// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {
namespace {

// Finds one surface by name: the screen it belongs to, how to open it, how to tell that it is
// open, then, for some rows, a remark on what it does and a way to close it. The lambdas capture
// nothing, so each works only on the fixture or the app it is handed.
std::optional<WindowSurface> library_surface_in(std::string_view name) {
  using tsm_desktop_test::state_of;
  if (name == "new project")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_new_project(); },
            [](const App& a) { return a.library().state().new_project_open; }, "creates a book and opens it in place of this one"};
  if (name == "sort menu")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.shell().open_sort_menu(100, 100); },
            [](const App& a) { return a.shell().menus().is_open<SortMenu>(); }};
  if (name == "trash menu")
    return WindowSurface{Screen::trash, [](KeyboardOwnerTest& t) { t.app.library().open_trash_menu(std::nullopt, 20, 20); },
            [](const App& a) { return a.shell().menus().is_open<TrashMenu>(); }};
  // The null holds the place of the remark, since the closer comes after it by position.
  if (name == "project menu")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.shell().open_project_menu(t.root.string(), 100, 100); },
            [](const App& a) { return a.shell().menus().is_open<ProjectMenu>(); }, nullptr,
            [](App& a) { a.shell().close_popup<ProjectMenu>(); }};
  if (name == "project settings")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_project_settings(t.root.string()); },
            [](const App& a) { return a.library().state().project_settings_form.has_value(); }, nullptr,
            [](App& a) { a.library().close_project_settings(); }};
  if (name == "project deletion")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_project_delete(t.root.string(), "书"); },
            [](const App& a) { return a.library().state().delete_project_confirm.has_value(); }, "deletes the book the card is in",
            [](App& a) { a.library().cancel_project_delete(); }};
  if (name == "trash purge")
    return WindowSurface{Screen::trash, [](KeyboardOwnerTest& t) { t.app.library().ask_purge(trash_scope::AllCards{t.root.string()}); },
            [](const App& a) { return a.library().state().trash.purge.has_value(); }};
  if (name == "start tracking")
    return WindowSurface{Screen::projects,
            [](KeyboardOwnerTest& t) {
              // Makes a real folder under the fixture's temporary directory to offer;
              // `create_directories` does not fail when it is already there, so the row can be
              // opened more than once.
              const fs::path folder = t.env.tmp / "稿";
              fs::create_directories(folder);
              t.app.library().offer_adoption(folder.string(), {});
            },
            [](const App& a) { return a.library().state().lifecycle.init_confirm.has_value(); },
            "makes a folder a book and opens it in place of this one"};
  if (name == "tracking progress")
    return WindowSurface{Screen::projects,
            [](KeyboardOwnerTest& t) {
              // No adoption runs here, so the progress is written straight into the state, and
              // `notify` follows because no library method was called to announce the change.
              state_of(t.app.library()).lifecycle.init_progress = InitProgress{(t.env.tmp / "稿").string(), 2, 5, false};
              t.app.notify();
            },
            [](const App& a) { return a.library().state().lifecycle.init_progress.has_value(); }, "cancels a job this fixture never ran",
            [](App& a) { state_of(a.library()).lifecycle.init_progress.reset(); }};
  if (name == "stop tracking")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_deinit_confirm(t.root.string(), "书"); },
            [](const App& a) { return a.library().state().lifecycle.deinit_confirm.has_value(); }, "releases the book the card is in"};
  if (name == "projects folder move")
    return WindowSurface{Screen::settings,
            [](KeyboardOwnerTest& t) {
              // Again only the flag is set, with no move behind it; the closer has to clear it, as
              // no job will finish and do so.
              state_of(t.app.library()).lifecycle.storage_migrating = true;
              t.app.notify();
            },
            [](const App& a) { return a.library().state().lifecycle.storage_migrating; }, "a move this fixture never ran",
            [](App& a) { state_of(a.library()).lifecycle.storage_migrating = false; }};
  return std::nullopt;
}

}  // namespace

// Hands this feature's rows over by value: the overlay and the dialogs as lists, the other
// surfaces as a function that is asked by name.
KeyboardRows library_keyboard_rows() {
  KeyboardRows rows;
  rows.overlays = {
      {library::kImportResult,
       {"import result", [](KeyboardOwnerTest& t) { t.app.frame().open_overlay(library::kImportResult); }}},
  };
  // Both dialogs also have a row in `library_surface_in`, the first under the name "project
  // deletion", with the same opener and open check, so a change to how they open has to be made in
  // both places.
  rows.dialogs = {
      {"project delete confirmation", Screen::projects,
       [](KeyboardOwnerTest& t) { t.app.library().open_project_delete(t.root.string(), "书"); },
       [](const App& a) { return a.library().state().delete_project_confirm.has_value(); }, false, false},
      {"project settings", Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_project_settings(t.root.string()); },
       [](const App& a) { return a.library().state().project_settings_form.has_value(); }, false, false},
  };
  // Stores the function without calling it, so a surface is built only when its name is asked for.
  rows.surface_in = library_surface_in;
  return rows;
}

}  // namespace tsm_keyboard
