/*
 * Stateless helpers that pick the tray menu's label texts or keys and turn a clicked submenu id
 * back into a row index.
 */
#include "desktop/tray/tray_menu.h"

#include <charconv>

#include "common/utf8.h"

namespace tessomar_desktop::tray {

namespace utf8 = tessomar_common::utf8;

std::string recent_label(std::string_view title, std::string_view untitled) {
  if (utf8::is_blank(title)) return std::string(untitled);
  if (utf8::count_chars(title) <= kRecentLabelChars) return std::string(title);
  return std::string(utf8::take_chars(title, kRecentLabelChars - 1)) + "\u2026";
}

std::optional<std::size_t> recent_index(std::string_view id) {
  // The colon in the prefix keeps "recent_more" from matching.
  if (!id.starts_with(kRecentPrefix)) return std::nullopt;
  std::string_view rest = id.substr(kRecentPrefix.size());
  if (rest.empty()) return std::nullopt;
  std::size_t index = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
  // Parsing stops at the first non-digit without an error, so only the end check rejects
  // "recent:2x"; an overflowing number sets the error. The index is not bounded here, so
  // "recent:99" yields 99.
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return index;
}

std::string_view update_label_key(bool installed, bool busy, bool ready, bool found) {
  if (installed) return "settings.update_restart";
  if (busy) return "settings.update_checking";
  if (ready) return "settings.update_install";
  if (found) return "settings.update_download";
  return "tray.update";
}

}  // namespace tessomar_desktop::tray
