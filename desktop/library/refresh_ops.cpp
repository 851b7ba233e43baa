// The library refresh: the companion's project list and the open project's figures, read off the
// UI thread; only the newest refresh's answer is applied.

#include <exception>
#include <thread>

#include "common/fs.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

namespace {

constexpr std::chrono::seconds kLibraryLimit{60};

struct LibraryAnswer {
  std::optional<std::vector<ProjectMeta>> rows;
  std::vector<std::string> roots;
  std::optional<ProjectStats> stats;
};

std::optional<ProjectStats> read_open_stats(const std::string& root, const SharedFlag& cancel) {
  std::optional<std::string> out =
      jobs::run_capture_until({"--json", "--project", root, "projects", "stats"}, kLibraryLimit, cancel);
  if (!out) return std::nullopt;
  auto value = tessomar_common::strict_json::parse(*out);
  if (!value) return std::nullopt;
  auto stats = tessomar_workspace::projects::read_project_stats(*value);
  if (!stats) return std::nullopt;
  return *stats;
}

LibraryAnswer read_library(const std::optional<std::string>& open_root, const SharedFlag& cancel) {
  LibraryAnswer answer;
  // The two companion calls are separate children, so the figures are read beside the list.
  std::thread stats_thread;
  if (open_root) {
    stats_thread = std::thread([&answer, &open_root, &cancel] {
      try {
        answer.stats = read_open_stats(*open_root, cancel);
      } catch (const std::exception&) {
        answer.stats.reset();
      }
    });
  } else {
    answer.stats = ProjectStats{};
  }
  if (std::optional<std::string> out = jobs::run_capture_until({"--json", "projects", "ls"}, kLibraryLimit, cancel)) {
    if (auto list = tessomar_workspace::projects::read_project_list(*out)) {
      answer.roots.reserve(list->size());
      for (const ProjectMeta& p : *list) {
        answer.roots.push_back(tessomar_common::utf8::lossy(tessomar_common::canon_path(p.root).native()));
      }
      answer.rows = std::move(*list);
    }
  }
  if (stats_thread.joinable()) stats_thread.join();
  return answer;
}

}  // namespace

void App::refresh_home() {
  library.rows_generation += 1;
  const Generation gen = library.rows_generation;
  library.rows_cancel->store(true);
  library.rows_cancel = tessomar_common::process::make_cancel_flag();
  library.rows_loading = true;
  notify();
  std::optional<std::string> open_root;
  if (session().project()) open_root = session().state().project_path;
  run_in_background([open_root, cancel = library.rows_cancel] { return read_library(open_root, cancel); },
                    [gen](App& app, LibraryAnswer answer) { app.apply_library(gen, std::move(answer.rows),
                                                                              std::move(answer.roots), answer.stats); });
}

void App::apply_library(Generation gen, std::optional<std::vector<ProjectMeta>> rows, std::vector<std::string> roots,
                        std::optional<ProjectStats> stats) {
  if (gen != library.rows_generation) return;
  library.rows_loading = false;
  library.rows_failed = !rows || !stats;
  if (rows) {
    library.rows = std::move(*rows);
    library.roots = std::move(roots);
    library.keys.clear();
    for (const ProjectMeta& row : library.rows) library.keys.push_back(session::root_key(row.root));
    // The page the author is on stays theirs unless it no longer exists.
    library.projects_page = std::min(library.projects_page, library::last_page(project_rows_inner(true, true).size()));
  }
  if (stats) library.open_stats = *stats;
  notify();
}

void App::reset_home_cache() {
  library.rows_generation += 1;
  library.rows.clear();
  library.keys.clear();
  library.roots.clear();
  library.rows_loading = false;
  library.rows_failed = false;
  library.projects_page = 0;
  library.open_stats = {};
  notify();
}

void App::goto_projects_page(std::uint64_t page) {
  library.projects_page = std::min(page, library::last_page(project_rows_inner(true, true).size()));
  notify();
}

}  // namespace tessomar_desktop
