#include "desktop/studio/frame_keys.h"

#include "desktop/app/app.h"

namespace tessomar_desktop::studio {

std::vector<KeyBinding> frame_bindings() {
  using A = tessomar::Action;
  return {
      {QKeySequence(Qt::Key_Escape), "", A::EscKey},
      {QKeySequence(Qt::ControlModifier | Qt::Key_1), "", A::ModeWall},
      {QKeySequence(Qt::ControlModifier | Qt::Key_2), "", A::ModeBody},
      {QKeySequence(Qt::ControlModifier | Qt::Key_3), "", A::ModeStitch},
      {QKeySequence(Qt::ControlModifier | Qt::Key_S), "", A::SaveCard},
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
    case A::SaveCard:
      app.save_moment();
      break;
    default:
      break;
  }
}

}  // namespace tessomar_desktop::studio
