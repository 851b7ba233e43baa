#pragma once
// How long ago something happened, as the author reads it: "just now", minutes, hours and days
// within a week, then the local calendar date. Any thread; reads the local time zone.

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/i18n/phrase.h"

namespace i18n {

// The text of the moment `at_ms` seen at `now_ms`, both milliseconds since the Unix epoch. No
// moment: "time unknown". A moment less than a minute ago or in the future: "just now"; then whole
// minutes, hours and days; from seven days on the moment's local date as YYYY-MM-DD, or the days
// when no date can be formed.
std::string synced_ago_text(std::optional<std::int64_t> at_ms, std::int64_t now_ms);
// The same as a phrase, for a text kept on screen and worded where it is shown.
Phrase synced_ago_phrase(std::optional<std::int64_t> at_ms, std::int64_t now_ms);

// How long ago, from the elapsed milliseconds: just now, then whole minutes, hours or days.
std::string humanize(std::uint64_t elapsed_ms);

}  // namespace i18n
