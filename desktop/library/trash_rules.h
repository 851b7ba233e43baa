#pragma once
// The rules of the trash page and of moving projects to the trash that need no window: what a
// permanent deletion names and how it runs confined to the trash it names, which moved folder takes
// the open project with it, the title a batch shows for a folder, and the batch receipt's summary.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"
#include "desktop/cards/trash_pages.h"
#include "workspace/projects_meta.h"

namespace tessomar_desktop {

// What a permanent deletion targets. Each scope carries copies of its texts, so it stays valid
// when the trash lists are read again.
namespace trash_scope {
struct AllProjects {
  bool operator==(const AllProjects&) const = default;
};
struct AllCards {
  std::string root;
  bool operator==(const AllCards&) const = default;
};
struct OneCard {
  std::string root;
  std::string entry;
  std::string name;
  bool operator==(const OneCard&) const = default;
};
struct OneProject {
  std::string trash_dir;
  std::string title;
  bool operator==(const OneProject&) const = default;
};
}  // namespace trash_scope
using TrashScope = std::variant<trash_scope::AllProjects, trash_scope::AllCards, trash_scope::OneCard, trash_scope::OneProject>;

// One project of a batch move: the folder as selected, its title, its canonical form taken before
// the move, and none when it left the library or else why not.
struct BatchOutcome {
  std::string path;
  std::string title;
  std::string canonical;
  std::optional<std::string> error;
  bool operator==(const BatchOutcome&) const = default;
};

}  // namespace tessomar_desktop

namespace tessomar_desktop::library {

using cards::kTrashPageSize;
using cards::trash_last_page;
using cards::trash_page_rows;

// Runs the deletion a scope names, confined to that trash: a card entry must be a single normal
// name listed in `<root>/.tessomar/trash`, reached through no symbolic link; a project entry must be
// a direct child of the projects root's trash folder. Nothing ever follows a link. Answers how many
// entries went.
tessomar_common::Result<std::size_t> purge_trash(const TrashScope& scope);

// Whether moving `target` takes the open project at `open` with it: the same folder or one that
// contains it, compared as texts without trailing "/". Never with no project open (`open` empty).
bool takes_open_project(std::string_view target, std::string_view open);

// The title a batch shows for `path`: the library row's title for exactly that root, else the
// folder's last name (decoded leniently), else the path itself.
std::string batch_title(const std::vector<tessomar_workspace::projects::ProjectMeta>& rows, const std::string& path);

// Moves each folder in turn with `move`, going on past failures. A failed move counts as moved
// when the project is no longer registered in the library (`still_registered` answers false), since
// it left the library all the same; a folder merely gone while still listed does not.
std::vector<BatchOutcome> run_batch(const std::vector<BatchOutcome>& work,
                                    const std::function<tessomar_common::Status(const std::string&)>& move,
                                    const std::function<std::optional<bool>(const BatchOutcome&)>& still_registered);

// The receipt's summary line in the interface language.
std::string batch_summary(const std::vector<BatchOutcome>& outcomes);

}  // namespace tessomar_desktop::library
