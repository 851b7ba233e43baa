#pragma once
// What the projects page shows about backup: the marks a backup status puts on this computer's
// folders, which cloud backup reads and hands down, and their projection onto the library, one
// cloud flag per project. Pure functions; no I/O, no state.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "workspace/projects_meta.h"

namespace tessomar_desktop::library {

// The cloud flag of one library project.
enum class CloudFlag : std::uint8_t { on, off, unknown, skipped };

// The folders a backup status names, each list kept as printed.
struct BackupMarks {
  // Backup is on for the account; while it is off every project is off, whatever the lists say.
  bool enabled = false;
  // A book with a cloud record: `path` is its folder on this computer, `state` on, off or unknown.
  struct Book {
    std::string title;
    std::string path;
    CloudFlag state = CloudFlag::unknown;
    std::optional<std::uint64_t> collaborators;
    bool operator==(const Book&) const = default;
  };
  std::vector<Book> books;
  // The folders that are not backed up.
  std::vector<std::string> off;
  // The folders whose cloud state could not be checked in this pass.
  std::vector<std::string> skipped;
  bool operator==(const BackupMarks&) const = default;
};

struct ProjectFlag {
  CloudFlag flag = CloudFlag::unknown;
  // The book's collaborators, for a project in backup whose marks give the count.
  std::optional<std::uint64_t> collaborators;
  bool operator==(const ProjectFlag&) const = default;
};

// One flag per library project, keyed by its root; or, when the marks say two things of one
// project (its root and canonical root match different rows, or a row and a list), the root of the
// first such project. `canonical_roots` runs beside `projects` (a shorter list lacks the rest).
using ProjectFlags = std::map<std::string, ProjectFlag>;
std::variant<ProjectFlags, std::string> project_flags(const std::vector<tessomar_workspace::projects::ProjectMeta>& projects,
                                                      const std::vector<std::string>& canonical_roots,
                                                      const BackupMarks& marks);

}  // namespace tessomar_desktop::library
