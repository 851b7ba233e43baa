#include "desktop/studio/frame_keys.h"

#include <QApplication>

#include "desktop/app/app.h"

namespace tessomar_desktop::studio {

std::vector<KeyBinding> frame_bindings() {
  using A = tessomar::Action;
  return {
      {QKeySequence(Qt::Key_Escape), "", A::EscKey},
      {QKeySequence(Qt::ControlModifier | Qt::Key_1), "", A::ModeWall},
      {QKeySequence(Qt::ControlModifier | Qt::Key_2), "", A::ModeBody},
      {QKeySequence(Qt::ControlModifier | Qt::Key_3), "", A::ModeStitch},
      {QKeySequence(Qt::ControlModifier | Qt::Key_R), "", A::RefreshTree},
      {QKeySequence(Qt::ControlModifier | Qt::Key_S), "", A::SaveCard},
      {QKeySequence(Qt::ControlModifier | Qt::Key_N), "", A::NewCard},
      {QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_N), "", A::NewFolder},
      {QKeySequence(Qt::Key_F2), "", A::RenameNode},
  };
}

void run_action(App& app, tessomar::Action action) {
  using A = tessomar::Action;
  if (action == A::EscKey) {
    app.on_esc();
    return;
  }
  const bool in_studio = app.shell.screen == Screen::studio && app.session.project && !app.session.opening_path;
  if (!in_studio) return;
  switch (action) {
    case A::ModeWall:
      app.set_mode(StudioMode::wall);
      break;
    case A::ModeBody:
      app.set_mode(StudioMode::body);
      break;
    case A::ModeStitch:
      app.set_mode(StudioMode::stitch);
      break;
    case A::RefreshTree:
      app.refresh_tree();
      break;
    case A::ToggleFocus:
      app.toggle_focus();
      break;
    case A::SaveCard:
      app.save_moment();
      break;
    case A::NewCard:
    case A::NewFolder:
      app.new_node_at({app.active_parent(), std::nullopt}, action == A::NewFolder);
      break;
    case A::RenameNode:
      app.rename_from_keys(key_context_of(QApplication::focusWidget()) == "Tree");
      break;
    default:
      break;
  }
}

}  // namespace tessomar_desktop::studio
