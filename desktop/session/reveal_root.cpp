// Showing the open project's folder in the file manager.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

void App::reveal_project_root() {
  if (!session().project() || session().state().project_path.empty()) {
    flash_err(i18n::tr("toast.node_path_missing"));
    return;
  }
  shell().reveal_path(session().state().project_path);
}

}  // namespace tessomar_desktop
