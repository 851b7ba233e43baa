/*
 * Binds the open-project and refresh-tree key actions to the session's own methods; the surfaces
 * handed in are not used.
 */
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/keys/keys.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::session {

void Session::add_to_window(Surfaces& /*window*/) {
  using A = tessomar::Action;
  app().keys().on(A::OpenProject, [this] { open_project_picker(); });
  app().keys().on(A::RefreshTree, [this] { refresh_tree(); });
}

}  // namespace tessomar_desktop::session
