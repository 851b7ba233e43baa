#pragma once
// Words written today: the growth of non-white-space characters of every card write, added up per
// local day in the writing log of the active profile's store, and today's figure behind a small
// process-wide cache. Free functions, safe on any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessomar_desktop::stats {

// A calendar date in the local time zone.
struct LocalDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  bool operator==(const LocalDate&) const = default;
};

// Today in the local time zone, at the moment of the call.
LocalDate local_today();
// "YYYYMMDD", the writing log's day key.
std::string day_key(const LocalDate& date);

// Characters that are not Unicode White_Space: a Chinese character or a letter counts one,
// spaces, tabs and line breaks of any kind count nothing.
std::uint64_t nonws_len(std::string_view text);

// Adds the growth from `old_text` to `new_text` to the day's row. Shrinking or same-length
// rewrites add nothing, and nothing is ever subtracted. A failed addition is dropped silently:
// losing a count must never get in the way of the save that caused it.
void record_delta_on(const LocalDate& date, std::string_view old_text, std::string_view new_text);

// The active profile's words on `date`, cached per (profile, day) until the next recording or
// invalidation. A log that cannot be read answers 0 and is asked again next time, so one failed
// read does not show 0 for the rest of the day.
std::int64_t words_on_day(const LocalDate& date);
// words_on_day(local_today()).
std::int64_t today_words();

// Forgets the cached figure (a sign-in or sign-out changes the profile).
void invalidate();

}  // namespace tessomar_desktop::stats
