// Opening and revealing through the system, from the window.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/system_open.h"

namespace tessomar_desktop {

void App::reveal_path(const std::string& path) {
  std::optional<std::filesystem::path> item = revealable(path);
  if (!item) {
    flash_err(i18n::tr("toast.reveal_failed"));
    return;
  }
  run_in_background([how = system_opener(), item = *item] { return do_reveal(how, item); },
                    [](App& app, bool shown) {
                      if (!shown) app.flash_err(i18n::tr("toast.reveal_failed"));
                    });
}

void App::reveal_project_root() {
  if (!session().project() || session().state().project_path.empty()) {
    flash_err(i18n::tr("toast.node_path_missing"));
    return;
  }
  reveal_path(session().state().project_path);
}

}  // namespace tessomar_desktop
