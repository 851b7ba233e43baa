/*
 * Turns the moments of the timeline into the time texts of the panel's rows. A moment goes from
 * seconds to milliseconds with a range check, then through the local calendar, then into text with
 * or without its year. A moment that fails on the way becomes an empty text, not an error. Lists
 * are formatted once without seconds, and a second time just for the entries that collide.
 */
#include "desktop/timeline/history_text.h"

#include <ctime>
#include <limits>


namespace tessomar_desktop::timeline {

namespace {

std::optional<std::tm> local(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm out{};
  if (localtime_r(&seconds, &out) == nullptr) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::int64_t> moment_ms(std::int64_t at) {
  if (at < 0) return 0;
  // The check comes before the multiplication, because signed overflow is undefined:
  // 9223372036854775 still passes, one more gives none.
  if (at > std::numeric_limits<std::int64_t>::max() / 1000) return std::nullopt;
  return at * 1000;
}

std::string exact_time(std::optional<std::int64_t> moment, std::int64_t now_ms, bool seconds) {
  if (!moment) return {};
  const std::optional<std::tm> at = local(*moment);
  if (!at) return {};
  char text[64];
  const std::optional<std::tm> now = local(now_ms < 0 ? 0 : now_ms);
  if (now && now->tm_year == at->tm_year) {
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", at->tm_mon + 1, at->tm_mday, at->tm_hour, at->tm_min);
  } else {
    std::snprintf(text, sizeof text, "%lld-%02d-%02d %02d:%02d", static_cast<long long>(at->tm_year) + 1900,
                  at->tm_mon + 1, at->tm_mday, at->tm_hour, at->tm_min);
  }
  std::string out = text;
  if (seconds) {
    std::snprintf(text, sizeof text, ":%02d", at->tm_sec);
    out += text;
  }
  return out;
}

std::vector<std::string> exact_times(const std::vector<std::optional<std::int64_t>>& moments, std::int64_t now_ms) {
  std::vector<std::string> out;
  for (const std::optional<std::int64_t>& m : moments) out.push_back(exact_time(m, now_ms));
  std::vector<std::string> with_seconds = out;
  // Compares within `out`, which keeps its texts without seconds; had the loop changed `out`
  // itself, the first twin's new text would no longer match the second.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].empty()) continue;
    for (std::size_t j = 0; j < out.size(); ++j) {
      if (i != j && out[j] == out[i]) with_seconds[i] = exact_time(moments[i], now_ms, true);
    }
  }
  return with_seconds;
}

}  // namespace tessomar_desktop::timeline
