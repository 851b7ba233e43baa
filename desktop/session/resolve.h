#pragma once
// The companion's answers about a chosen folder: the project that contains a path, and what making
// a folder a project would find there. Both block on a child process: call them off the UI thread.

#include <string>

#include "desktop/jobs/jobs.h"
#include "project/precheck.h"

namespace tessomar_desktop::session {

// The root folder of the project containing `path` (`--json open <path>`, 120 s), or the failure
// with its finished text (an answer without an absolute `path` is unreadable).
Fallible<std::string> resolve_project(const std::string& path);

// What the dry run of making a folder a project found there.
using Precheck = tessomar_project::model::Precheck;

// Runs the dry run for `folder` (`--json init <folder> --dry-run`, 120 s) and reads its record
// (all seven keys required with their types, other keys skipped); a record that cannot be read is
// an unreadable failure saying why.
Fallible<Precheck> precheck_folder(const std::string& folder);

}  // namespace tessomar_desktop::session
