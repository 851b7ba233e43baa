// The library refresh: the companion's project list and the open project's figures, read off the
// UI thread; only the newest refresh's answer is applied.

#include <exception>
#include <thread>

#include "common/fs.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/library/library.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::library {

namespace {

constexpr std::chrono::seconds kLibraryLimit{60};

struct LibraryAnswer {
  std::optional<std::vector<ProjectMeta>> rows;
  std::vector<std::string> roots;
  std::optional<ProjectStats> stats;
};

std::optional<ProjectStats> read_open_stats(const std::string& root, const SharedFlag& cancel) {
  Fallible<std::string> out =
      jobs::capture({"--json", "--project", root, "projects", "stats"}, {.limit = kLibraryLimit, .cancel = cancel});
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
  if (Fallible<std::string> out = jobs::capture({"--json", "projects", "ls"}, {.limit = kLibraryLimit, .cancel = cancel})) {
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

void Library::refresh() {
  App& a = app();
  state_.rows_generation += 1;
  const Generation gen = state_.rows_generation;
  state_.rows_cancel->store(true);
  state_.rows_cancel = tessomar_common::process::make_cancel_flag();
  state_.rows_loading = true;
  a.notify();
  std::optional<std::string> open_root;
  if (a.session().project()) open_root = a.session().state().project_path;
  a.run_in_background([open_root, cancel = state_.rows_cancel] { return read_library(open_root, cancel); },
                      [this, gen, open_root](App&, LibraryAnswer answer) {
                        if (gen == state_.rows_generation && answer.stats) state_.open_stats_root = open_root;
                        apply(gen, std::move(answer.rows), std::move(answer.roots), answer.stats);
                      });
}

void Library::apply(Generation gen, std::optional<std::vector<ProjectMeta>> rows, std::vector<std::string> roots,
                    std::optional<ProjectStats> stats) {
  if (gen != state_.rows_generation) return;
  state_.rows_loading = false;
  state_.rows_failed = !rows || !stats;
  if (rows) {
    state_.rows = std::move(*rows);
    state_.roots = std::move(roots);
    state_.keys.clear();
    for (const ProjectMeta& row : state_.rows) state_.keys.push_back(session::root_key(row.root));
    // The page the author is on stays theirs unless it no longer exists.
    state_.projects_page = std::min(state_.projects_page, last_page(project_rows(true, true).size()));
  }
  if (stats) state_.open_stats = *stats;
  app().notify();
}

void Library::forget() {
  state_.rows_generation += 1;
  state_.rows.clear();
  state_.keys.clear();
  state_.roots.clear();
  state_.rows_loading = false;
  state_.rows_failed = false;
  state_.projects_page = 0;
  state_.open_stats = {};
  state_.open_stats_root.reset();
  app().notify();
}

void Library::goto_projects_page(std::uint64_t page) {
  state_.projects_page = std::min(page, last_page(project_rows(true, true).size()));
  app().notify();
}

std::string Library::title_of(const std::string& path) const {
  for (const ProjectMeta& row : state_.rows) {
    if (row.root == path) return row.title;
  }
  return {};
}

}  // namespace tessomar_desktop::library
