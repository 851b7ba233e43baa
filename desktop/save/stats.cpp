/*
 * Measures how much a card write grew its text, logs that growth under a local day, and answers a
 * day's total through a one-entry cache. record_delta_on() writes to the log first and then drops
 * the cache, so the next words_on_day() reads the new total. The mutex guards the cache alone.
 */
#include "desktop/save/stats.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

#include "common/utf8.h"
#include "workspace/profile.h"
#include "workspace/store.h"

namespace tessomar_desktop::stats {

namespace {

namespace utf8 = tessomar_common::utf8;
namespace writing_log = tessomar_workspace::writing_log;

// Holds a single figure: a request for another profile or day misses and then replaces it.
struct StatCache {
  std::string profile;
  std::string day;
  std::int64_t count = 0;
};

std::mutex cache_mutex;
std::optional<StatCache> cache;

}  // namespace

LocalDate local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The remainders bound the width, so the key fits its buffer; 7 March 2025 gives "20250307".
std::string day_key(const LocalDate& date) {
  char key[16];
  std::snprintf(key, sizeof key, "%04d%02d%02d", date.year % 10000, date.month % 100, date.day % 100);
  return key;
}

std::uint64_t nonws_len(std::string_view text) {
  std::uint64_t n = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!utf8::is_white_space(utf8::next(text, pos))) ++n;
  }
  return n;
}

void record_delta_on(const LocalDate& date, std::string_view old_text, std::string_view new_text) {
  // Both lengths are made signed before subtracting, so going from 120 to 100 gives -20 instead of
  // wrapping to a huge growth.
  const std::int64_t growth =
      static_cast<std::int64_t>(nonws_len(new_text)) - static_cast<std::int64_t>(nonws_len(old_text));
  if (growth <= 0) return;
  if (!writing_log::log_words_added(day_key(date), growth)) return;
  invalidate();
}

std::int64_t words_on_day(const LocalDate& date) {
  const std::string day = day_key(date);
  const std::string profile = tessomar_workspace::profile::profile_current();
  // The lock stays held across the read so two readers never open the store at once.
  std::lock_guard lock(cache_mutex);
  if (cache && cache->profile == profile && cache->day == day) return cache->count;
  auto count = writing_log::words_on(day);
  if (!count) return 0;
  cache = StatCache{profile, day, *count};
  return *count;
}

std::int64_t today_words() { return words_on_day(local_today()); }

// Takes the mutex itself, so it must not be called while `cache_mutex` is held.
void invalidate() {
  std::lock_guard lock(cache_mutex);
  cache.reset();
}

}  // namespace tessomar_desktop::stats
