#include "desktop/timeline/history_text.h"

#include <ctime>
#include <limits>

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::timeline {

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 86'400'000;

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

std::string humanize(std::uint64_t elapsed_ms) {
  if (elapsed_ms < kMinute) return std::string(i18n::tr("time.just_now"));
  if (elapsed_ms < kHour) return i18n::trf("time.minutes_ago", {{"n", std::to_string(elapsed_ms / kMinute)}});
  if (elapsed_ms < kDay) return i18n::trf("time.hours_ago", {{"n", std::to_string(elapsed_ms / kHour)}});
  return i18n::trf("time.days_ago", {{"n", std::to_string(elapsed_ms / kDay)}});
}

}  // namespace tessomar_desktop::timeline
