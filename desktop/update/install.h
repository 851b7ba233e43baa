#pragma once
// Installing a verified build in place, without Qt. An installed application is one folder, the
// install root, holding the program, its companion and the marker file that names the folder as an
// install. A build archive (tar, any compression) holds one such folder. It is unpacked into a
// private work folder beside the install root, checked, moved beside the root as `<root>.new` and
// exchanged with the root in one step; the old build then sits at `<root>.new`, where the running
// process keeps using its own program and companion until it ends. The next start removes it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "desktop/update/updater.h"

namespace tessomar_desktop::updater {

// The marker file of an install root, and the two programs every build holds.
inline constexpr std::string_view kInstallMarker = ".tessomar-install";
inline constexpr std::string_view kProgramName = "tessomar-desktop";
inline constexpr std::string_view kCompanionName = "tessomar";

// The path beside `path` whose last component is `path`'s last component followed by `suffix`.
std::filesystem::path sibling_with_suffix(const std::filesystem::path& path, std::string_view suffix);

// The program's folder when it holds the marker file (the program, its companion and the marker sit
// at the top of an install root); none outside an install.
std::optional<std::filesystem::path> install_root_of(const std::filesystem::path& program);

// The install root of the running program, read once at start-up (after an exchange the running
// program's own path follows it to `<root>.new`). A failure to read the program's path is the text of
// `update.err_locate_exe`.
Fallible<std::optional<std::filesystem::path>> locate_install_root();

// Unpacks the tar archive at `archive` into the existing folder `into`. Refuses, before anything of
// that entry is written, absolute paths, `..`, entries other than files, folders and links, and
// links that lead out of `into`; every entry is written without following a link on disk.
Fallible<void> extract_archive(const std::filesystem::path& archive, const std::filesystem::path& into);

// What tests replace: the exchange of two names, the plain rename of the fallback, and the question
// whether the install root's volume is read-only. Each returns like its system call.
struct InstallHooks {
  std::function<int(const char*, const char*)> exchange;
  std::function<int(const char*, const char*)> rename;
  std::function<bool(const std::filesystem::path&)> read_only;
};

// Puts `staged` at `root` and `root` at `staged`: in one step where the file system can, else by
// three renames through `<root>.bak`. When the move into place fails the old build is put back (or,
// failing that too, kept as `<root>.recovery`). A failure's text is the system's description.
Fallible<void> swap_paths(const std::filesystem::path& root, const std::filesystem::path& staged,
                          const InstallHooks& hooks = {});

// Installs the build archive over the install root; `lock_file` (in a private folder) keeps a second
// installation out. The install root on success.
Fallible<std::filesystem::path> install(const std::filesystem::path& archive, const std::optional<std::filesystem::path>& root,
                                        const std::filesystem::path& lock_file, const InstallHooks& hooks = {});

// Removes the build an earlier installation left at `<root>.new`.
void remove_previous_build(const std::filesystem::path& root);

}  // namespace tessomar_desktop::updater
