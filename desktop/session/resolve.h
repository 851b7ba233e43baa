#pragma once
// The companion's answers about a chosen folder: the project that contains a path, and what making
// a folder a project would find there. Both block on a child process: call them off the UI thread.

#include <cstdint>
#include <map>
#include <string>

#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::session {

// The root folder of the project containing `path` (`--json open <path>`, 120 s), or a finished
// error text.
jobs::TextResult<std::string> resolve_project(const std::string& path);

// What the dry run of making a folder a project found there.
struct Precheck {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t folders = 0;
  // Card files per card format.
  std::map<std::string, std::uint64_t> formats;
  std::uint64_t cloud_placeholders = 0;
  bool already_project = false;
  bool over_limit = false;
};

// Reads the dry run's record: all seven keys are required with their types; other keys are
// ignored. A record that cannot be read gives a text saying why.
jobs::TextResult<Precheck> read_precheck(const jobs::Json& value);

// Runs the dry run for `folder` (`--json init <folder> --dry-run`, 120 s) and reads its record.
jobs::TextResult<Precheck> precheck_folder(const std::string& folder);

}  // namespace tessomar_desktop::session
