/*
 * Turns a moment, or a bare span of milliseconds, into a short age text. A moment first becomes a
 * clamped elapsed time that picks the wording; from a week on, the moment itself is formatted
 * instead. The bare span has its own texts and stays in days however long it grows.
 */
#include "desktop/i18n/relative_time.h"

#include <ctime>
#include <limits>

#include "desktop/i18n/i18n.h"

namespace i18n {

namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kWeekMs = 7 * kDayMs;

// now − at, never below 0 and never past the largest value (a moment far in the past).
std::int64_t elapsed_ms(std::int64_t at, std::int64_t now) {
  if (at >= now) return 0;
  // Subtracting a negative `at` adds, which could overflow; with `at` = -10, any `now` above max -
  // 10 gives max.
  if (at < 0 && now > std::numeric_limits<std::int64_t>::max() + at) return std::numeric_limits<std::int64_t>::max();
  return now - at;
}

std::optional<std::string> local_date(std::int64_t at_ms) {
  // Whole seconds rounded down, also before 1970.
  std::int64_t seconds = at_ms / 1000;
  // Division truncates toward zero: -1 ms gives 0 with remainder -1, so this makes it second -1,
  // still in 1969 UTC.
  if (at_ms % 1000 < 0) seconds -= 1;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // Fills the caller's own struct, so concurrent calls share no buffer.
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0) return std::nullopt;
  return std::string(text);
}

}  // namespace

Phrase synced_ago_phrase(std::optional<std::int64_t> at_ms, std::int64_t now_ms) {
  if (!at_ms) return Phrase::of("collab.synced_unknown");
  const std::int64_t e = elapsed_ms(*at_ms, now_ms);
  if (e < kMinuteMs) return Phrase::of("collab.synced_just_now");
  if (e < kHourMs) return Phrase::of("collab.synced_minutes", {Phrase::arg("n", std::to_string(e / kMinuteMs))});
  if (e < kDayMs) return Phrase::of("collab.synced_hours", {Phrase::arg("n", std::to_string(e / kHourMs))});
  // Built before the week test because it is also the fallback when `local_date` gives nothing.
  Phrase days = Phrase::of("collab.synced_days", {Phrase::arg("n", std::to_string(e / kDayMs))});
  if (e < kWeekMs) return days;
  if (std::optional<std::string> date = local_date(*at_ms)) return Phrase(std::move(*date));
  return days;
}

std::string synced_ago_text(std::optional<std::int64_t> at_ms, std::int64_t now_ms) {
  return synced_ago_phrase(at_ms, now_ms).text();
}

std::string humanize(std::uint64_t elapsed_ms) {
  if (elapsed_ms < kMinuteMs) return std::string(tr("time.just_now"));
  // Whole units, rounded down: 119,999 ms is 1 minute.
  if (elapsed_ms < kHourMs) return trf("time.minutes_ago", {{"n", std::to_string(elapsed_ms / kMinuteMs)}});
  if (elapsed_ms < kDayMs) return trf("time.hours_ago", {{"n", std::to_string(elapsed_ms / kHourMs)}});
  return trf("time.days_ago", {{"n", std::to_string(elapsed_ms / kDayMs)}});
}

}  // namespace i18n
