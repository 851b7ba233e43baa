#pragma once
// Whether a cloud backup works on a project folder, which keeps the project menu's moves of that
// folder back.

#include <string>

namespace tessomar_desktop {
class App;
}

namespace tessomar_desktop::library {

// A cloud-backup job of the per-project dialog, or one still being reaped, works on `path` (the
// library's text, compared byte for byte).
bool backup_works_on(const App& app, const std::string& path);

}  // namespace tessomar_desktop::library
