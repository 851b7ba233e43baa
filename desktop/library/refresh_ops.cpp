// The library refresh: the companion's project list and the open project's figures, read off the
// UI thread; only the newest refresh's answer is applied.

#include <filesystem>

#include "common/fs.h"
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

// The open project's figures, taken from the window's own handle on the UI thread: asking the
// companion would make it open the whole project a second time. Only the files the record holds no
// count for are read, on the pool.
struct OpenFigures {
  tessomar_project::MetaStats recorded;
  std::vector<std::filesystem::path> uncounted;
  std::filesystem::path root;
};

LibraryAnswer read_library(std::optional<OpenFigures> open, const SharedFlag& cancel) {
  LibraryAnswer answer;
  if (Fallible<std::string> out = jobs::capture({"--json", "projects", "ls"}, {.limit = kLibraryLimit, .cancel = cancel})) {
    if (auto list = tessomar_workspace::projects::read_project_list(*out)) {
      answer.roots.reserve(list->size());
      for (const ProjectMeta& p : *list) {
        answer.roots.push_back(tessomar_common::utf8::lossy(tessomar_common::canon_path(p.root).native()));
      }
      answer.rows = std::move(*list);
    }
  }
  if (open) {
    const tessomar_project::MetaStats s = tessomar_project::with_unreadable(open->recorded, open->uncounted, open->root);
    answer.stats = ProjectStats{s.chars, s.cards, s.folders, s.uncounted, s.unreadable};
  } else {
    answer.stats = ProjectStats{};
  }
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
  changed();
  std::optional<std::string> open_root;
  std::optional<OpenFigures> figures;
  if (const tessomar_project::Project* open = a.session().project()) {
    open_root = a.session().state().project_path;
    figures = OpenFigures{open->meta_stats(), open->uncounted_files(), open->root()};
  }
  a.run_in_background([figures = std::move(figures), cancel = state_.rows_cancel] { return read_library(figures, cancel); },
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
  changed();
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
  changed();
}

void Library::profile_switched() {
  forget();
  refresh();
}

void Library::goto_projects_page(std::uint64_t page) {
  state_.projects_page = std::min(page, last_page(project_rows(true, true).size()));
  changed();
}

std::string Library::title_of(const std::string& path) const {
  for (const ProjectMeta& row : state_.rows) {
    if (row.root == path) return row.title;
  }
  return {};
}

}  // namespace tessomar_desktop::library
