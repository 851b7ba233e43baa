#pragma once
// The tray menu as data: the eight positions, the recent-projects submenu and the labels they get
// from the window state. Plain C++; the platform's status item draws it (desktop/tray/backend.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_desktop::tray {

// Menu ids, as the status item reports clicks.
inline constexpr std::string_view kQuit = "quit";
inline constexpr std::string_view kUpdate = "update";
inline constexpr std::string_view kOpen = "open";
inline constexpr std::string_view kQuickNote = "quicknote";
inline constexpr std::string_view kRecentMore = "recent_more";
inline constexpr std::string_view kRecentPrefix = "recent:";
inline constexpr std::size_t kRecentRows = 4;
inline constexpr std::size_t kRecentLabelChars = 24;

// One entry of a menu: a separator, or an item with its id (empty for one that is never clicked),
// label and enabled state.
struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = false;
  bool separator = false;
  bool operator==(const MenuItem&) const = default;
};
inline MenuItem separator_item() { return {"", "", false, true}; }

// The whole menu: the eight positions top to bottom (the fifth is the recent submenu, whose own
// entries are `recent`).
struct TrayMenu {
  std::vector<MenuItem> top;
  std::vector<MenuItem> recent;
  bool operator==(const TrayMenu&) const = default;
};
inline constexpr std::size_t kRecentPosition = 4;

// A recent project as the submenu lists it.
struct RecentRow {
  std::string path;
  std::string label;
  bool operator==(const RecentRow&) const = default;
};

// A project's title as a submenu label: `untitled` for a blank title, the first 23 characters and
// "…" for one longer than 24 characters, else the title unchanged.
std::string recent_label(std::string_view title, std::string_view untitled);

// The index of a `recent:<i>` id; none for another id or a rest that is not a decimal number.
std::optional<std::size_t> recent_index(std::string_view id);

// The update item's label key by the update state, the first that holds: a build installed, an
// operation running, an archive ready, a release found, else the plain check.
std::string_view update_label_key(bool installed, bool busy, bool ready, bool found);

}  // namespace tessomar_desktop::tray
