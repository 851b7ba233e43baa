#include "desktop/main/assembly.h"

#include "desktop/timeline/timeline.h"

namespace tessomar_desktop {

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  app->hold(std::make_unique<timeline::Timeline>(*app), &App::Features::timeline);
  return app;
}

}  // namespace tessomar_desktop
