#include "desktop/studio/frame_keys.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/keys/key_tables.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop::studio {

namespace {

bool on_path(const std::vector<std::string>& path, std::string_view context) {
  return std::find(path.begin(), path.end(), context) != path.end();
}

bool in_studio(const App& app) {
  return app.shell.screen == Screen::studio && app.session().project() && !app.session().state().opening_path;
}

KeyFocus key_focus(const App& app) {
  QWidget* focused = QApplication::focusWidget();
  return {on_path(key_path_of(focused), "Tree"), focused != nullptr && focused == app.inputs.editor->editor_widget()};
}

QKeyCombination legend_chord(std::string_view legend) {
  for (const keys::KeyRow& row : keys::legend_rows()) {
    if (row.legend == legend) return parse_keystroke(row.keystroke).value_or(QKeyCombination());
  }
  return {};
}

}  // namespace

void install_keys(KeyDispatcher& keys, std::function<App*()> app) {
  std::vector<KeyBinding> bindings = input_bindings();
  std::vector<KeyBinding> global = global_bindings();
  bindings.insert(bindings.end(), global.begin(), global.end());
  keys.bind(std::move(bindings));
  keys.set_handler([app](tessomar::Action action) {
    if (App* a = app()) run_action(*a, action);
  });
  keys.set_listener([app](const QKeyEvent& event, const std::vector<std::string>& path) {
    App* a = app();
    return a != nullptr && studio_key_listener(*a, event, path);
  });
}

void run_action(App& app, tessomar::Action action) {
  using A = tessomar::Action;
  const KeyFocus focus = key_focus(app);
  switch (action) {
    case A::TabKey:
      if (focus.editor) {
        app.studio().on_tab_key();
      } else {
        move_keyboard_focus(true);
      }
      return;
    case A::FocusPrev:
      move_keyboard_focus(false);
      return;
    case A::FocusNext:
      move_keyboard_focus(true);
      return;
    case A::EscKey:
      app.on_esc();
      return;
    case A::OpenProject:
      app.session().open_project_picker();
      return;
    case A::RefreshTree:
      app.session().refresh_tree();
      return;
    default:
      break;
  }
  if (!in_studio(app)) return;
  switch (action) {
    case A::SaveCard:
      app.timeline().save_moment();
      break;
    case A::NewCard:
    case A::NewFolder:
      app.new_node_at({app.active_parent(), std::nullopt}, action == A::NewFolder);
      break;
    case A::RenameNode:
      app.on_rename_node(focus);
      break;
    case A::DeleteNode:
      if (const std::optional<std::string> id = app.delete_target(focus)) app.delete_node(*id);
      break;
    case A::MoveNodeUp:
    case A::MoveNodeDown:
      if (const std::optional<std::string> id = app.reorder_target(focus)) app.outline_move(*id, action == A::MoveNodeDown);
      break;
    case A::PromoteNode:
      if (const std::optional<std::string> id = app.reorder_target(focus)) app.promote_node(*id);
      break;
    case A::DemoteNode:
      if (const std::optional<std::string> id = app.reorder_target(focus)) app.demote_node(*id);
      break;
    case A::OpenPalette:
      app.studio().open_palette();
      break;
    case A::NavBack:
    case A::NavForward:
      app.nav_go(action == A::NavBack);
      break;
    case A::ModeWall:
      app.studio().set_mode(StudioMode::wall);
      break;
    case A::ModeBody:
      app.studio().set_mode(StudioMode::body);
      break;
    case A::ModeStitch:
      app.studio().set_mode(StudioMode::stitch);
      break;
    case A::ToggleFocus:
      app.studio().toggle_focus();
      break;
    case A::TogglePreview:
      app.studio().may_toggle_preview();
      break;
    case A::CycleTheme:
      app.cycle_theme();
      break;
    case A::ToggleSidebar:
      app.on_toggle_sidebar();
      break;
    // The editor has no in-text search of its own, so both find keys open the find panel.
    case A::Find:
    case A::FindAll:
      app.studio().open_find();
      break;
    case A::OpenJump:
      app.studio().toggle_jump();
      break;
    case A::OpenOutline:
      app.studio().toggle_outline();
      break;
    // The command palette and the statistics panel take their keys when they are built.
    default:
      break;
  }
}

bool studio_key_listener(App& app, const QKeyEvent& event, const std::vector<std::string>& path) {
  if (!on_path(path, kStudioContext) || !in_studio(app)) return false;
  static const QKeyCombination previous = legend_chord("keymap.prev_card");
  static const QKeyCombination next = legend_chord("keymap.next_card");
  const QKeyCombination chord = canonical_chord(event.keyCombination());
  if (chord != previous && chord != next) return false;
  if (app.studio().state().overlay != StudioOverlay::none || app.cards.renaming) return false;
  if (!event.isAutoRepeat()) app.go_adjacent_card(chord == next);
  return true;
}

}  // namespace tessomar_desktop::studio
