#include "desktop/main/assembly.h"

#include "desktop/library/library.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop {

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  timeline::Timeline& timeline = app->hold(std::make_unique<timeline::Timeline>(*app), &App::Features::timeline);
  library::Library& library = app->hold(std::make_unique<library::Library>(*app), &App::Features::library);
  timeline.projects_folder_moving = [&library] { return library.projects_folder_moving(); };
  return app;
}

}  // namespace tessomar_desktop
