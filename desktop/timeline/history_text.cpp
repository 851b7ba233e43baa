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
  if (at > std::numeric_limits<std::int64_t>::max() / 1000) return std::nullopt;
  return at * 1000;
}

std::string exact_time(std::optional<std::int64_t> moment, std::int64_t now_ms) {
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
  return text;
}

}  // namespace tessomar_desktop::timeline
