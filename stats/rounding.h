#pragma once
// The statistics' rounding: half away from zero, and an average over nothing is 0.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessomar_stats {

// sum / count to one decimal place.
inline double average(double sum, double count) {
  if (count == 0) return 0;
  return std::round(sum / count * 10) / 10;
}

// A score rounded to a whole number and held to 0..100.
inline std::uint8_t index_of(double score) {
  return static_cast<std::uint8_t>(std::clamp(std::round(score), 0.0, 100.0));
}

}  // namespace tessomar_stats
