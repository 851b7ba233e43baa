#pragma once
// The card trash of a project, kept inside its metadata folder so that it travels with the folder:
//   .tessomar/trash/<ms>-<name>       the deleted card file, or folder with everything in it;
//                                     <ms> is the deletion time in ms since the epoch, raised by
//                                     one per collision; <name> the node's name on disk
//   .tessomar/trash-meta/<ms>-<name>  the node's former relative path ("/"-separated), and on a
//                                     second line, when known, its former position among the
//                                     children of its folder (0 is the first), and on a third,
//                                     when its record held one, the title its file name cannot
//                                     carry (":" and "/" are not kept in a name); for a folder,
//                                     one line more for each node inside it, in the tree's order
//                                     (each folder's children after it), by its path relative to
//                                     the folder
// An entry's name never changes while it lies in the trash and is its key for restoring and
// purging (combined cards are found again by it). Deleting, listing and restoring are methods of
// Project (project/project.h); the functions here need only the project root and may run on any
// thread, the purges included.
//
// Every path here is built from an entry name that passed `safe_name`, and a former place is used
// only when it is a plain relative path: nothing in the trash folders can lead a restore or a
// purge outside the project.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/folder.h"
#include "common/u128.h"

namespace tessomar_project::restore {

namespace fs = std::filesystem;

using Millis = tessomar_common::U128;

// One listed entry.
struct TrashItem {
  Millis deleted_ms = 0;  // the number before the entry's first "-"
  std::string entry;      // the full entry name: the key for restoring and purging
  // Its title: the one recorded when it was deleted, else the part after the first "-", without
  // its card extension.
  std::string name;
  bool operator==(const TrashItem&) const = default;
};

// `<root>/.tessomar/trash`.
fs::path trash_dir_at(const fs::path& root);
// The folders of the trash below `.tessomar`.
inline constexpr std::string_view kTrash = "trash";
inline constexpr std::string_view kTrashMeta = "trash-meta";
// The folder `rel` (kTrash or kTrashMeta) of the project's `.tessomar`, reached without following a
// link (made when `make` and missing): a trash replaced by a link never carries a card or a
// deletion out of the project.
tessomar_common::Result<tessomar_common::Folder> trash_folder(const fs::path& root, std::string_view rel, bool make);
// Not empty, not "." or "..", and without "/" or "\".
bool safe_name(std::string_view name);
// (number, name) of an entry name: a decimal number (ASCII digits, one leading "+" allowed) that
// fits 128 bits, "-", and a safe name; none for anything else.
std::optional<std::pair<Millis, std::string>> parse_trash_name(std::string_view entry);

// The entries of the trash, newest first (equal times in the order the folder lists them). Names
// that are not entry names are passed over; a missing or unreadable trash gives an empty list.
std::vector<TrashItem> list_trash(const fs::path& root);
// Where an entry was before it was deleted.
struct FormerPlace {
  std::string rel;                   // "/"-separated, relative to the project root
  std::optional<std::size_t> index;  // its position among its folder's children, when recorded
  std::optional<std::string> title;  // its title, when it was not the one its name gives
  // A folder's: the nodes inside it in the tree's order, by their paths relative to it.
  std::vector<std::string> order;
};

// The entry's former place, when its meta file holds a usable path: trimmed, not empty, relative,
// without "\" and without any ".." piece. A position that is not a plain number is left unknown.
std::optional<FormerPlace> read_former_place(const fs::path& root, std::string_view entry);
// Writes the entry's former place, replacing an older meta file. Best effort.
void record_former_place(const fs::path& root, std::string_view entry, std::string_view rel,
                         std::optional<std::size_t> index = std::nullopt,
                         const std::optional<std::string>& title = std::nullopt,
                         const std::vector<std::string>& order = {});
// Deletes the entry's meta file. Best effort.
void clear_former_place(const fs::path& root, std::string_view entry);

}  // namespace tessomar_project::restore
