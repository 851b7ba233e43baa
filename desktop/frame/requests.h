#pragma once
// What the features ask of those above them without knowing them: to open a node in the studio,
// and whether a book is busy and why. Each is held here, low enough for every feature that asks,
// and answered by the one feature that carries it out, from its own folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app/requests.h"

namespace tessomar_desktop {

// What a long action on whole folders (a move of the projects folder, an import, an adoption, a
// release, a batch, a room being recycled) may hold back: an open the author asked for, the folder
// picker, a path the system handed over, the restore after a sign-in, a rescan of the open
// project, the author's refresh of it, and the install of a finished open.
enum class Attempt : std::uint8_t { open, pick_folder, handed_over, restore, rescan, refresh, install };

struct Requests {
  // Opens a node in the studio (a folder on the wall, a card in the editor after the card being
  // left is saved), as a click on its row does; false when nothing was opened. The studio answers.
  Request<bool(const std::string& id)> open_node;
  // Shows the card beside the editor as the reference card. The studio answers.
  Request<void(const std::string& id)> open_ref_card;

  // Why a long action on whole folders holds `attempt` back now, as a text key; none when it may
  // go on. `path`: the folder an open would read (the open project's for a rescan). The library
  // answers.
  Request<std::optional<std::string_view>(Attempt attempt, const std::string& path)> long_action_refusal;
  // The projects folder is being moved: nothing is written into it meanwhile (no save, no
  // checkpoint). The library answers.
  Request<bool()> projects_folder_moving;
  // A cloud backup job works on the folder `path` (as the library lists it), which keeps moving
  // that folder to the trash and releasing it back. The cloud backup answers.
  Request<bool(const std::string& path)> backup_works_on;
  // A live room session runs for the book at `path`. The shared rooms answer.
  Request<bool(const std::string& path)> room_session_on;
  // A room sync (or an invite or member removal) of the book at `path` runs. The shared rooms
  // answer.
  Request<bool(const std::string& path)> room_sync_on;
};

}  // namespace tessomar_desktop
