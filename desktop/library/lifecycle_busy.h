#pragma once
// The exclusions between the long actions on whole folders: a move of the projects folder, an
// import, an adoption and a release. Each asks here before it starts and refuses with the toast
// key answered, so two of them never work on one folder at the same time.

#include <optional>
#include <string>
#include <string_view>

#include "desktop/session/open_types.h"

namespace tessomar_desktop {
class App;
}

namespace tessomar_desktop::library {

// Why an import, an adoption or a release of `folder` must wait now: the library is moving, or
// another of them holds that folder. Nothing when it may start.
std::optional<std::string_view> folder_busy(const App& app, const std::string& folder);

// A cloud-backup job of the per-project dialog, or one still being reaped, works on `path` (the
// library's text, compared byte for byte).
bool backup_works_on(const App& app, const std::string& path);

// Why the long actions on whole folders hold back what the session attempts now (`path`: the
// folder an open would read, the open project's canonical root for a rescan), as a text key:
// - an open: a move of the projects folder, an import, a batch, or a release, an import or a
//   room's recycling that holds that folder;
// - the folder picker: an import, a move of the projects folder, an adoption or a release;
// - a handed-over path: an import, a move of the projects folder or an adoption;
// - the restore after a sign-in: an import or a move of the projects folder;
// - a rescan: a move of the projects folder, or an import into the open project;
// - the author's refresh and the install of a finished open: a move of the projects folder.
std::optional<std::string_view> session_refusal(const App& app, session::Attempt attempt, const std::string& path);

// Why the projects folder cannot move now: an import, an adoption or a release is under way.
std::optional<std::string_view> library_busy(const App& app);

}  // namespace tessomar_desktop::library
