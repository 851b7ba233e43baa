#pragma once
// The backup's pop-up menu on the projects page (check the catalog again, download every book) and
// its row in a project's menu (put the project in the backup, or stop backing it up).

namespace tessomar_desktop {
class App;
class Surfaces;
}  // namespace tessomar_desktop

namespace tessomar_desktop::cloud {

// Adds the backup menu to the window's surfaces and the backup row to a project's menu; their
// choices run on `ops`.
void add_cloud_menus(Surfaces& window, App& ops);

}  // namespace tessomar_desktop::cloud
