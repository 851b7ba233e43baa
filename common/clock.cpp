/*
 * Reads the system's real-time and monotonic clocks, for time stamps and for time budgets.
 */
#include "common/clock.h"

#include <ctime>

namespace tessomar_common {

std::uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Cast to unsigned, a negative second count would become a huge time.
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

std::string local_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

MonoNow steady_now() {
  return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace tessomar_common
