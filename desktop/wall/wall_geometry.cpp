/*
 * Works out the wall's layout and tile age text from the arguments alone, keeping no state between
 * calls. Wall::positions gets its list indexes from wall_positions; Wall::place passes their count
 * with the old and new column counts to wall_anchor_row and stores any row returned. The indexes
 * fit only the card list they were computed from.
 */
#include "desktop/wall/wall_geometry.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "desktop/i18n/i18n.h"
#include "desktop/i18n/relative_time.h"
#include "project/status.h"

namespace tessomar_desktop::wall {

namespace {

// What a card without a status is shown and filtered as.
constexpr std::string_view kDraft = tessomar_project::status_word(tessomar_project::kDefaultStatus);
constexpr std::int64_t kWeekMs = 7LL * 24 * 60 * 60 * 1000;

}  // namespace

std::vector<std::size_t> wall_positions(const std::vector<tessomar_project::model::Card>& cards,
                                        const std::optional<std::string>& folder,
                                        const std::optional<std::string>& status) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const auto& card = cards[i];
    // An unset folder equals an unset parent, so top-level cards match without a special case.
    if (card.parent != folder) continue;
    if (status && card.status.value_or(std::string(kDraft)) != *status) continue;
    out.push_back(i);
  }
  return out;
}

std::uint64_t wall_column_count(double width) {
  // The last tile needs no gap after it, so one gap is added back: 1044 gives 1002 / 334 = 3, 1043
  // just under 3.
  const double fit = std::floor((width - 2 * kWallSidePadding + kTileGap) / (kTileWidth + kTileGap));
  if (!(fit >= 1)) return 1;
  return static_cast<std::uint64_t>(fit);
}

std::uint64_t wall_row_count(std::size_t tiles, std::uint64_t columns) {
  if (columns == 0) return 0;
  return (tiles + columns - 1) / columns;
}

std::optional<std::uint64_t> wall_anchor_row(std::size_t tiles, std::optional<std::uint64_t> before,
                                             std::uint64_t after, double scroll_y, int row_height) {
  if (tiles == 0 || !before || *before == after || after == 0 || row_height <= 0) return std::nullopt;
  const auto first_row = static_cast<std::uint64_t>(std::max(0.0, scroll_y) / row_height);
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  // If the product would overflow, `first` keeps the maximum and the clamp below picks the last
  // tile.
  if (*before == 0 || first_row <= first / *before) first = first_row * *before;
  first = std::min<std::uint64_t>(first, tiles - 1);
  return first / after;
}

std::string wall_last_edited(std::uint64_t mtime_ns, std::int64_t now_ms) {
  const auto at_ms = static_cast<std::int64_t>(mtime_ns / 1'000'000);
  // A file time ahead of the clock counts as no time elapsed, which keeps the unsigned cast below
  // valid.
  const std::int64_t elapsed = now_ms > at_ms ? now_ms - at_ms : 0;
  std::string when;
  if (elapsed < kWeekMs) {
    when = i18n::humanize(static_cast<std::uint64_t>(elapsed));
  } else {
    const std::time_t seconds = static_cast<std::time_t>(at_ms / 1000);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&seconds, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    when = text;
  }
  return i18n::trf("wall.last_edited", {{"t", when}});
}

}  // namespace tessomar_desktop::wall
