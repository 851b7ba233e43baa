#pragma once
// Where exports go: the folder the author chose in the settings, else their desktop folder as the
// desktop environment names it (the XDG user folder, which may be called anything and live
// anywhere), else the home folder when there is no such folder. Each call reads the store and the
// disk afresh; UI thread.

#include <filesystem>
#include <string>

namespace tessomar_desktop::export_folder {

// The desktop folder the author's desktop environment names (XDG_DESKTOP_DIR in user-dirs.dirs,
// else ~/Desktop); it may not exist.
std::filesystem::path desktop();
// The folder exports go to while the author has chosen none.
std::filesystem::path by_default();
// The folder exports go to.
std::filesystem::path current();
// How the settings name the default folder: the desktop folder by its own name, or the home folder
// in the interface language when the default is the home folder.
std::string default_name();

}  // namespace tessomar_desktop::export_folder
