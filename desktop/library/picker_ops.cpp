// The export-folder pickers and the projects folder shown in the file manager. A picked folder is
// used only as its canonical absolute path, and the opener gets nothing else, as one argument.

#include <QTimer>

#include <filesystem>
#include <system_error>

#include "desktop/app/app.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/system_pickers.h"
#include "desktop/shell/system_open.h"
#include "workspace/location.h"
#include "workspace/store.h"

namespace tessomar_desktop::library {

void Library::pick_folder_then(std::function<void(const std::string&)> chosen) {
  QPointer<App> self(&app());
  QTimer::singleShot(0, self.data(), [this, self, chosen = std::move(chosen)] {
    if (!self) return;
    const PathsPicker& pick = pick_one_folder ? pick_one_folder : system_folder_picker;
    std::optional<std::string> folder = first_folder(pick(self->window()));
    if (!self || !folder) return;
    chosen(*folder);
  });
}

void Library::pick_export_dir() {
  pick_folder_then([&app = app()](const std::string& folder) { app.exports().choose_export_dir(folder); });
}

void Library::pick_export_dir_once() {
  pick_folder_then([&app = app()](const std::string& folder) { app.exports().choose_export_dir_once(folder); });
}

void Library::reveal_projects_dir() {
  const std::filesystem::path dir = tessomar_workspace::location::projects_dir();
  app().run_in_background(
      [how = system_opener(), dir] {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::optional<std::string> folder = canonical_folder(dir.string());
        return folder && do_open(how, *folder);
      },
      [](App& app, bool shown) {
        if (!shown) app.flash_err(i18n::tr("toast.open_projects_folder_failed"));
      });
}

}  // namespace tessomar_desktop::library
