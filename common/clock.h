#pragma once
// Wall-clock milliseconds and a replaceable monotonic clock for code that keeps time budgets.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tessomar_common {

// Milliseconds since the Unix epoch; 0 when the clock reads earlier than the epoch.
std::uint64_t now_ms();

// The local time now as "YYYYMMDD-HHMMSS", for the name of something set aside.
std::string local_stamp();

// The monotonic clock as a value, so tests can pass a manual one.
using MonoNow = std::function<std::chrono::steady_clock::time_point()>;
MonoNow steady_now();

}  // namespace tessomar_common
