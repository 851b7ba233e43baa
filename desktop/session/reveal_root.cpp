// Showing the open project's folder in the file manager.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::session {

void Session::reveal_root() {
  if (!state_.project || state_.project_path.empty()) {
    app().flash_err(i18n::tr("toast.node_path_missing"));
    return;
  }
  app().shell().reveal_path(state_.project_path);
}

}  // namespace tessomar_desktop::session
