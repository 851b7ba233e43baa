// The export-folder pickers and the projects folder shown in the file manager. A picked folder is
// used only as its canonical absolute path, and the opener gets nothing else, as one argument.

#include <QTimer>

#include <filesystem>
#include <system_error>

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/system_pickers.h"
#include "desktop/shell/system_open.h"
#include "desktop/studio/studio.h"
#include "workspace/location.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace {

// Shows the one-folder picker after the current pass and hands a folder it chose to `chosen` on
// the UI thread; a dismissed, failed or empty answer ends there without a word.
void pick_folder_then(App& app, std::function<void(App&, const std::string&)> chosen) {
  QPointer<App> self(&app);
  QTimer::singleShot(0, &app, [self, chosen = std::move(chosen)] {
    if (!self) return;
    const PathsPicker& pick = self->lifecycle.pick_one_folder ? self->lifecycle.pick_one_folder : library::system_folder_picker;
    std::optional<std::string> folder = library::first_folder(pick(self->window_handle));
    if (!self || !folder) return;
    chosen(*self, *folder);
  });
}

}  // namespace

void App::pick_export_dir() {
  pick_folder_then(*this, [](App& app, const std::string& folder) { app.studio().choose_export_dir(folder); });
}

void App::pick_export_dir_once() {
  pick_folder_then(*this, [](App& app, const std::string& folder) { app.studio().choose_export_dir_once(folder); });
}

void App::reveal_projects_dir() {
  const std::filesystem::path dir = tessomar_workspace::location::projects_dir();
  run_in_background(
      [how = system_opener(), dir] {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::optional<std::string> folder = library::canonical_folder(dir.string());
        return folder && do_open(how, *folder);
      },
      [](App& app, bool shown) {
        if (!shown) app.flash_err(i18n::tr("toast.open_projects_folder_failed"));
      });
}

}  // namespace tessomar_desktop
