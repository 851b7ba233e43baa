#pragma once
// The quotation of the day. A list is one text of lines "sentence|source"; blank lines, lines
// starting with "#" (after trimming) and lines without a bar are skipped. The day picks the entry
// by position, so the choice changes at local midnight and is the same for every place showing the
// same list that day.

#include <cstdint>
#include <string_view>

namespace tessomar_desktop::quotes {

struct Quote {
  std::string_view sentence;  // borrowed from the list text
  std::string_view source;
  bool operator==(const Quote&) const = default;
};

// Days from 1 January of year 1 of the proleptic Gregorian calendar, that day being 1.
std::int64_t day_number(int year, unsigned month, unsigned day);
// The day number of the current local date.
std::int64_t today();

// The entry for the given day number: entry (day mod count); two empty texts for a list without
// entries.
Quote pick_on(std::string_view list, std::int64_t day);
// The entry for today.
Quote pick(std::string_view list);

// The built-in lists. gate: why one writes (sign-in page); home: how to write (home greeting);
// prose: sample passages for the prose layout settings, the last one without a source.
extern const std::string_view kGateZh;
extern const std::string_view kGateEn;
extern const std::string_view kHomeZh;
extern const std::string_view kHomeEn;
extern const std::string_view kProseZh;
extern const std::string_view kProseEn;

}  // namespace tessomar_desktop::quotes
