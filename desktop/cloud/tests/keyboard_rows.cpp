// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {
namespace {

// Answers for one window by its exact name: the screen it belongs to, a call that opens it and a
// test that it is open. The lambdas capture nothing and take the test or the app as an argument,
// so a returned surface holds no reference to either.
std::optional<WindowSurface> cloud_surface_in(std::string_view name) {
  if (name == "backup guide")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.cloud().open_sync_guide(); },
            [](const App& a) { return a.cloud().state().sync_guide != SyncGuide::closed; }};
  if (name == "restore from backup")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.cloud().open_restore(); },
            [](const App& a) { return a.cloud().state().restore_dialog.has_value(); }};
  if (name == "books in backup")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.cloud().open_shelf(t.root.string(), "书", false); },
            [](const App& a) { return a.cloud().state().shelf.has_value(); }, "starts the book's cloud backup"};
  // The shell keeps the open menu, so the test asks its menus and not the cloud state.
  if (name == "backup menu")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.shell().open_cloud_menu(100, 100); },
            [](const App& a) { return a.shell().menus().is_open<CloudMenu>(); }};
  if (name == "stop backup")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.cloud().open_sync_stop(); },
            [](const App& a) { return a.cloud().state().stop_dialog_open; }};
  // A name from elsewhere gives an empty result, not a failure.
  return std::nullopt;
}

}  // namespace

KeyboardRows cloud_keyboard_rows() {
  KeyboardRows rows;
  // The opener and the test repeat those in cloud_surface_in, so change both together.
  rows.dialogs = {
      {"backup guide", Screen::settings, [](KeyboardOwnerTest& t) { t.app.cloud().open_sync_guide(); },
       [](const App& a) { return a.cloud().state().sync_guide != SyncGuide::closed; }, true},
  };
  // The function itself is stored, so each lookup by name runs later.
  rows.surface_in = cloud_surface_in;
  return rows;
}

}  // namespace tsm_keyboard
