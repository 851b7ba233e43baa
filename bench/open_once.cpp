// Opens one project once in a fresh process and exits: the program the open benchmark times as a
// whole process, alternated with its references.
//   open_once open <root>    opens the project writable (writes tree.yaml when it is not current)
//   open_once rescan <root>  opens it, then rescans it as the application does in the background
//                            (walk, reads of changed cards only, reconciliation, install) and
//                            prints the rescan's own wall and CPU seconds and its card reads
// Exits non-zero when the open fails or the rescan reports a change on a project that has none.


#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/cpu_time.h"
#include "project/project.h"
#include "project/snapshot.h"

namespace {

using namespace tessomar_project;

int rescan(Project& p) {
  auto t0 = std::chrono::steady_clock::now();
  double c0 = cpu_seconds_now();
  std::uint64_t generation = p.local_changes();
  std::optional<FsSnapshot> snap = scan_fs(p.root(), p.known_leaves());
  if (!snap) return 3;
  snap->generation = generation;
  std::size_t reads = snap->leaf_scans.size();
  if (!p.reconcile_with(std::move(*snap))) return 4;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.6f %.6f %zu\n", wall, cpu_seconds_now() - c0, reads);
  return p.built().changed ? 5 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: open_once open|rescan <project folder>\n", stderr);
    return 2;
  }
  Result<Project> p = Project::open_impl(argv[2], false);
  if (!p) {
    std::fprintf(stderr, "open failed: %s\n", p.error().to_string().c_str());
    return 1;
  }
  if (std::strcmp(argv[1], "rescan") == 0) return rescan(*p);
  return 0;
}
