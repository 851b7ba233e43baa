#pragma once
// The time texts of the history panel's rows, without Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessomar_desktop::timeline {

// A moment's `at` (seconds, negative counted as 0) in milliseconds; none when that does not fit a
// signed 64-bit value.
std::optional<std::int64_t> moment_ms(std::int64_t at);

// The exact local time of a moment: "MM-DD HH:MM" when it lies in the current local year, else
// with the year in front ("2024-12-31 23:59"); empty when the moment cannot be represented. With
// `seconds`, the seconds follow (":07").
std::string exact_time(std::optional<std::int64_t> moment, std::int64_t now_ms, bool seconds = false);
// The exact times of a list of moments, each with its seconds where another of the list reads
// the same without them, so two moments kept in one minute never read alike.
std::vector<std::string> exact_times(const std::vector<std::optional<std::int64_t>>& moments, std::int64_t now_ms);

}  // namespace tessomar_desktop::timeline
