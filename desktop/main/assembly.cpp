#include "desktop/main/assembly.h"

#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/chat/chat.h"
#include "desktop/cloud/cloud.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/settings/settings.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/timeline.h"
#include "desktop/update/update.h"

namespace tessomar_desktop {

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  App& a = *app;
  studio::Studio& desk = a.hold(std::make_unique<studio::Studio>(a), &App::Features::studio);
  timeline::Timeline& timeline = a.hold(std::make_unique<timeline::Timeline>(a), &App::Features::timeline);
  library::Library& library = a.hold(std::make_unique<library::Library>(a), &App::Features::library);
  settings::Settings& settings = a.hold(std::make_unique<settings::Settings>(a), &App::Features::settings);
  analysis::Analysis& analysis = a.hold(std::make_unique<analysis::Analysis>(a), &App::Features::analysis);
  ai::Ai& ai = a.hold(std::make_unique<ai::Ai>(a), &App::Features::ai);
  a.hold(std::make_unique<chat::Chat>(a), &App::Features::chat);
  cloud::Cloud& cloud = a.hold(std::make_unique<cloud::Cloud>(a), &App::Features::cloud);
  a.hold(std::make_unique<rooms::Rooms>(a), &App::Features::rooms);
  a.hold(std::make_unique<update::Update>(a), &App::Features::update);
  desk.library_list = [&library] {
    const LibraryState& lib = library.state();
    return studio::Studio::LibraryList{&lib.rows, &lib.keys, lib.rows_loading};
  };
  desk.read_library = [&library] { library.refresh(); };
  timeline.projects_folder_moving = [&library] { return library.projects_folder_moving(); };
  library.sync_generation = [&cloud] { return cloud.state().sync_generation; };
  library.backup_works_on = [&cloud](const std::string& path) { return cloud.backup_works_on(path); };
  library.download_book = [&cloud](const std::string& lineage) { cloud.download_project(lineage); };
  library.open_restore = [&cloud] { cloud.open_restore(); };
  library.open_backup_of = [&cloud](const std::string& root, const std::string& title) {
    cloud.open_shelf_on(root, title);
  };
  library.projects_folder_moved = [&settings] { settings.show_projects_dir(); };
  analysis.close_assistant_panel = [&ai] { ai.close_panel(); };
  return app;
}

}  // namespace tessomar_desktop
