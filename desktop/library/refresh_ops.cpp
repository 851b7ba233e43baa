// The library's rows as the companion lists them.

#include <chrono>

#include "desktop/app/app.h"
#include "desktop/session/load.h"

namespace tessomar_desktop {

namespace {

constexpr std::chrono::seconds kListLimit{30};

using RowsAnswer = tessomar_common::Result<std::vector<ProjectMeta>>;

RowsAnswer list_projects() {
  jobs::TextResult<std::string> out = jobs::run_capture_result({"--json", "projects", "ls"}, kListLimit);
  if (!out) return tessomar_common::Error::msg(out.error());
  return tessomar_workspace::projects::read_project_list(out.value());
}

}  // namespace

void App::refresh_home() {
  library.rows_generation += 1;
  const Generation gen = library.rows_generation;
  library.rows_loading = true;
  notify();
  run_in_background(list_projects, [gen](App& app, RowsAnswer answer) {
    if (gen != app.library.rows_generation) return;
    app.library.rows_loading = false;
    app.library.rows_failed = !answer;
    if (answer) {
      app.library.rows = std::move(answer).value();
      app.library.keys.clear();
      for (const ProjectMeta& row : app.library.rows) app.library.keys.push_back(session::root_key(row.root));
    }
    app.notify();
  });
}

}  // namespace tessomar_desktop
