/*
 * Resolves the export folder by handing Qt's desktop location to the workspace store, and derives
 * the name shown for the default folder.
 */
#include "desktop/app/export_folder.h"

#include <QFile>
#include <QStandardPaths>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "workspace/store.h"

namespace tessomar_desktop::export_folder {

namespace fs = std::filesystem;

fs::path desktop() {
  const QString found = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (found.isEmpty()) return {};
  return fs::path(QFile::encodeName(found).toStdString());
}

fs::path by_default() { return tessomar_workspace::default_export_dir(desktop()); }

fs::path current() { return tessomar_workspace::export_dir(desktop()); }

std::string default_name() {
  const fs::path shown = by_default();
  const char* home = std::getenv("HOME");
  // A desktop folder set to the home folder itself is the home folder too.
  if (home != nullptr && tessomar_common::same_components(shown, home)) return std::string(i18n::tr("settings.export_dir_home"));
  fs::path named = shown.lexically_normal();
  // A trailing slash survives the normalising and leaves no filename: "/a/Desk/" becomes "/a/Desk"
  // here, which gives "Desk".
  if (!named.has_filename()) named = named.parent_path();
  const std::string name = tessomar_common::utf8::lossy(named.filename().native());
  // The root "/" has no name even after that step, so the whole path is shown.
  return name.empty() ? tessomar_common::utf8::lossy(shown.native()) : name;
}

}  // namespace tessomar_desktop::export_folder
