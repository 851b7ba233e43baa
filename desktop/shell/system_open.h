#pragma once
// Handing files, folders and web addresses to the desktop: "open" shows a file or a web page in
// the application the system associates with it, "reveal" shows an item selected in the file
// manager. Paths are passed as `file://` addresses, one argument each, to programs at absolute
// paths; nothing goes through a shell or the search path.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace tessomar_desktop {

// How the desktop is reached. Tests point `opener` at a fake program and switch D-Bus off.
struct SystemOpener {
  std::filesystem::path opener = "/usr/bin/xdg-open";
  // Reveal asks the file manager over the session bus (org.freedesktop.FileManager1.ShowItems)
  // before it falls back to opening the parent folder.
  bool use_dbus = true;
};
SystemOpener& system_opener();

// The `file://` address of an absolute path, every byte outside the unreserved set escaped.
QString file_uri(const std::filesystem::path& path);

// Blocking; call off the UI thread. True when the opener ran and exited with status 0.
bool do_open(const SystemOpener& how, const std::filesystem::path& path);
// Blocking; call off the UI thread. True when the address may be opened (a web page with a host, a
// mail address, or a file inside one of `folders`, see common/link_gate.h) and the opener ran it and
// exited with status 0. The opener may stay until the browser it started ends.
bool do_open_url(const SystemOpener& how, const std::string& address,
                 const std::vector<std::filesystem::path>& folders = {});
// Blocking; call off the UI thread. True when the file manager took the item, or the opener showed
// its parent folder.
bool do_reveal(const SystemOpener& how, const std::filesystem::path& path);

// The path when it is absolute and names something that exists (a link counts as itself).
std::optional<std::filesystem::path> revealable(const std::string& path);
// The canonical path of an existing regular file that lies inside one of the given folders.
std::optional<std::filesystem::path> openable_inside(const std::string& path,
                                                     const std::vector<std::filesystem::path>& folders);

}  // namespace tessomar_desktop
