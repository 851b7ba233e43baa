#pragma once
// The field kinds that the feature states of the window share: generations, dialog states, shared
// flags, scroll and focus handles, and the screen, studio mode, overlay, card-menu item and
// save-state values.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/look/pref_reader.h"

namespace tessomar_desktop {

// A request or debounce counter: the request captures the bumped value, and its answer or timer
// acts only while the counter still holds it. Starts at 0, so an answer captured before any
// request is never taken for a current one.
using Generation = std::uint64_t;

using Instant = std::chrono::steady_clock::time_point;

// An atomic flag shared with a background thread (the runner's cancel flag).
using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// A modal that may be closed, open blank, or open for a named item.
struct DialogState {
  bool open = false;
  std::optional<std::string> item;
};

// A scroll position a view keeps; `App` only asks it to move. Each request bumps `request`, and
// the view applies a request number it has not applied yet.
struct ScrollHandle {
  std::uint64_t request = 0;
  std::uint64_t row = 0;
};

// A scroll offset to restore when a view is drawn.
struct ScrollPosition {
  double x = 0;
  double y = 0;
};

// A named focus target; the view that owns the target gives it focus when `App` asks for it.
struct FocusHandle {
  std::string name;
};

// The window's screen, in navigation-rail order.
enum class Screen : std::uint8_t { home = 0, projects = 1, studio = 2, chat = 3, trash = 4, settings = 5, account = 6 };

enum class StudioMode : std::uint8_t { wall = 0, body = 1, stitch = 2 };

// What can be done to one node of the card tree, as the card menu offers it and the key tables
// name the item that shows a chord.
enum class NodeAction : std::uint8_t {
  NewChildCard = 0,
  NewChildFolder = 1,
  RevealInFinder = 2,
  Rename = 3,
  Split = 4,
  RestoreCombine = 5,
  Merge = 6,
  MoveUp = 7,
  MoveDown = 8,
  Promote = 9,
  Demote = 10,
  SetAsWork = 11,
  CopyPath = 12,
  CopyRelPath = 13,
  ExportHere = 14,
  Status = 15,
  RefCard = 16,
  SortByName = 17,
  SortByTime = 18,
  Delete = 19,
  ProjectSettings = 20,
  // Not an action on the node: the merge of the multi-selected cards, offered first in the menu.
  MergeSelected = 21,
};

// The save state of the card in the editor.
enum class SaveState : std::uint8_t { clean = 0, unsaved = 1, failed = 2, changed_on_disk = 3, deleted_on_disk = 4 };

}  // namespace tessomar_desktop
