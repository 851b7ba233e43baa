#pragma once
// The card in the editor and its way to disk: the fingerprint its text was read with, whether it
// changed since, the save state and an open conflict with the disk. The autosave comes with this
// folder's operations.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

// A caret position remembered per card.
struct CaretPos {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

struct EditorState {
  std::optional<std::string> editing_id;
  // The SHA-256 of the card file the editor text was read from; a save is refused when the file
  // no longer has it.
  std::optional<std::string> baseline_sha;
  std::optional<std::string> conflict_disk_sha;
  std::optional<std::string> conflict_disk_text;
  bool dirty = false;
  bool loading = false;
  SaveState save_state = SaveState::clean;
  // Bumped by every change, so only the last change's debounce timer saves.
  Generation autosave_generation = 0;
  std::optional<ScrollPosition> scroll_restore;
  // (project root as text, card id) → caret.
  std::map<std::pair<std::string, std::string>, CaretPos> card_marks;
};

}  // namespace tessomar_desktop
