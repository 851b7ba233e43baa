#pragma once
// The projects-root trash: deleting a project from the library moves its whole folder into
// `<projects root>/.trash/<ms>-<name>` and, in one store transaction, replaces its registry row by a
// `project_trash` row; restoring moves it back to a free name and registers it again; purging
// deletes it for good. The folder always moves first and the store follows; a failed transaction
// moves the folder back, so the store and the disk agree (or standard error says where it is).
// Every entry handed in is validated anew on each call; refusals come before any change.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "workspace/store.h"

namespace tessomar_workspace {

namespace fs = std::filesystem;

// Moves the project at `path` into the trash of the projects root of the data root.
tessomar_common::Status project_trash(const fs::path& path);
// Refuses a symbolic link, anything that is not an openable project, a project already in the
// trash, and an unavailable store, all before anything moves.
tessomar_common::Status project_trash_at(const fs::path& data_root, const fs::path& path);
// `<trash>/<ms>-<name>`, else `<ms>-<stem>-<i><ext>` for the first free i in 2..9999, else with
// the process id in place of i.
fs::path unique_trash_dest(const fs::path& trash_folder, std::int64_t deleted_ms, std::string_view name);
// Moves a folder to a path where nothing exists yet. Only across volumes (EXDEV) does it copy and
// then delete the source; a copy that fails is removed again.
tessomar_common::Status move_dir(const fs::path& src, const fs::path& dst);
// move_dir; `whole_at_dst` tells a failure that came only after a complete copy, when the source
// could not be removed entirely: the whole folder is then at `dst` and the source is damaged.
tessomar_common::Status move_dir_noting(const fs::path& src, const fs::path& dst, bool& whole_at_dst);
// Refuses folders that must never be registered as one project: the home folder and its standard
// subfolders, system folders and the projects root (also when reached through another path).
tessomar_common::Status guard_init_root(const fs::path& path);

// The canonical path of the trash entry `item`, refusing a missing item, a symbolic link, anything
// outside the trash folder, the trash folder itself and paths inside an entry.
tessomar_common::Result<fs::path> trash_dir_within(const fs::path& data_root, std::string_view item);
// The rows whose entry still exists (newest deletion first), then project folders found in the
// trash folder without a row (deleted_ms 0, title from the folder name).
tessomar_common::Result<std::vector<TrashedProject>> project_trash_list();
tessomar_common::Result<std::vector<TrashedProject>> project_trash_list_at(const fs::path& data_root);
std::optional<TrashedProject> project_trash_lookup_at(const fs::path& data_root, std::string_view item);
// Moves the entry back into the projects root under its name without the deletion time (with
// "-2", "-3", ... when taken) and registers it; returns the new folder.
tessomar_common::Result<fs::path> project_trash_restore(std::string_view item);
tessomar_common::Result<fs::path> project_trash_restore_at(const fs::path& data_root, std::string_view item);
tessomar_common::Status project_trash_purge_one(std::string_view item);
tessomar_common::Status project_trash_purge_one_at(const fs::path& data_root, std::string_view item);
// Deletes every listed entry, going on past failures; returns how many were deleted.
tessomar_common::Result<std::size_t> project_trash_purge_all();
tessomar_common::Result<std::size_t> project_trash_purge_all_at(const fs::path& data_root);
// Deletes one validated entry and its rows.
tessomar_common::Status purge_item(Store& store, const fs::path& data_root, std::string_view item);

}  // namespace tessomar_workspace
