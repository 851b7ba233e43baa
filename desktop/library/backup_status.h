#pragma once
// The account's cloud-backup status as the companion reports it (`sync status --with-syncing`),
// checked so that its lists agree, and its projection onto the library: one cloud flag per project.
// Pure functions over already-parsed JSON; no I/O, no state.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/strict_json.h"
#include "workspace/projects_meta.h"

namespace tessomar_desktop::library {

// Whether backup of one book is on; a state this application does not know is unknown.
enum class BookState : std::uint8_t { on, off, unknown };

// A book on this computer that is not backed up.
struct BookRef {
  std::string title;
  std::string path;
  bool operator==(const BookRef&) const = default;
};

// A book with a cloud record; `path` is its folder on this computer.
struct BookEntry {
  std::string title;
  std::string path;
  BookState state = BookState::unknown;
  std::optional<std::uint64_t> collaborators;
  bool operator==(const BookEntry&) const = default;
};

struct StatusWire {
  bool enabled = false;
  // None: the companion could not tell whether automatic backup runs (unconfirmed while enabled).
  std::optional<bool> syncing;
  std::uint64_t generation = 0;
  std::optional<std::string> device_name;
  std::uint64_t local_books = 0;
  std::vector<BookRef> books_off;
  // The folders whose cloud state could not be checked in this pass.
  std::vector<std::string> skipped;
  std::optional<std::uint64_t> asset_max_bytes;
  std::optional<std::string> asset_max_human;
  std::vector<BookEntry> books;
  // The account's cloud storage limit in gigabytes, when the companion gives one.
  std::optional<std::uint64_t> quota_gb;
  // Whether the cloud keeps this computer's backup key only wrapped by the author's passphrase;
  // false for a backup made before passphrases, whose next backup asks for one.
  std::optional<bool> key_protected;
  // The account has a backup this computer cannot open yet: the restore brings its key here.
  std::optional<bool> restorable;
  bool operator==(const StatusWire&) const = default;
};

// The status record of `json`, rows kept as printed, or the one sentence (in Chinese) that says why
// it cannot be read or why its lists contradict each other. The lists are checked only while backup
// is enabled.
std::variant<StatusWire, std::string> parse_status(const tessomar_common::strict_json::Value& json);

// The cloud flag of one library project.
enum class CloudFlag : std::uint8_t { on, off, unknown, skipped };
struct ProjectFlag {
  CloudFlag flag = CloudFlag::unknown;
  // The book's collaborators, for a project in backup whose status gives the count.
  std::optional<std::uint64_t> collaborators;
  bool operator==(const ProjectFlag&) const = default;
};

// One flag per library project, keyed by its root; or, when the status says two things of one
// project (its root and canonical root match different rows, or a row and a list), the root of the
// first such project. `canonical_roots` runs beside `projects` (a shorter list lacks the rest).
using ProjectFlags = std::map<std::string, ProjectFlag>;
std::variant<ProjectFlags, std::string> project_flags(const std::vector<tessomar_workspace::projects::ProjectMeta>& projects,
                                                      const std::vector<std::string>& canonical_roots,
                                                      const StatusWire& status);

}  // namespace tessomar_desktop::library
