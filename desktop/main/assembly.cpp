#include "desktop/main/assembly.h"

#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/chat/chat.h"
#include "desktop/cloud/cloud.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/settings/settings.h"
#include "desktop/timeline/timeline.h"
#include "desktop/update/update.h"

namespace tessomar_desktop {

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  timeline::Timeline& timeline = app->hold(std::make_unique<timeline::Timeline>(*app), &App::Features::timeline);
  library::Library& library = app->hold(std::make_unique<library::Library>(*app), &App::Features::library);
  settings::Settings& settings = app->hold(std::make_unique<settings::Settings>(*app), &App::Features::settings);
  app->hold(std::make_unique<analysis::Analysis>(*app), &App::Features::analysis);
  app->hold(std::make_unique<ai::Ai>(*app), &App::Features::ai);
  app->hold(std::make_unique<chat::Chat>(*app), &App::Features::chat);
  cloud::Cloud& cloud = app->hold(std::make_unique<cloud::Cloud>(*app), &App::Features::cloud);
  app->hold(std::make_unique<rooms::Rooms>(*app), &App::Features::rooms);
  app->hold(std::make_unique<update::Update>(*app), &App::Features::update);
  timeline.projects_folder_moving = [&library] { return library.projects_folder_moving(); };
  library.sync_generation = [&cloud] { return cloud.state().sync_generation; };
  library.backup_works_on = [&cloud](const std::string& path) { return cloud.backup_works_on(path); };
  library.download_book = [&cloud](const std::string& lineage) { cloud.download_project(lineage); };
  library.open_restore = [&cloud] { cloud.open_restore(); };
  library.open_backup_of = [&cloud](const std::string& root, const std::string& title) {
    cloud.open_shelf_on(root, title);
  };
  library.projects_folder_moved = [&settings] { settings.show_projects_dir(); };
  return app;
}

}  // namespace tessomar_desktop
