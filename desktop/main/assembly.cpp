#include "desktop/main/assembly.h"

#include "desktop/studio/studio.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop {

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  App& a = *app;
  studio::Studio& desk = a.hold(std::make_unique<studio::Studio>(a), &App::Features::studio);
  desk.library_list = [&a] {
    return studio::Studio::LibraryList{&a.library.rows, &a.library.keys, a.library.rows_loading};
  };
  desk.read_library = [&a] { a.refresh_home(); };
  a.hold(std::make_unique<timeline::Timeline>(a), &App::Features::timeline);
  return app;
}

}  // namespace tessomar_desktop
