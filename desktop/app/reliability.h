#pragma once
// Diagnostics of the running application: the panic log (uncaught exceptions, fatal signals and Qt
// fatal messages, each with a backtrace), the hang watchdog over a UI heartbeat, and the injected
// stall that shows the watchdog at work. Every time value counts milliseconds since `init`.
//
// Nothing here reports anything to the author or returns an error: a line that cannot be written
// is lost. Log lines are in Chinese whatever the interface language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QCoreApplication;

namespace reliability {

// Stall threshold of the watchdog and the periods of the two sides of the hang detection.
inline constexpr std::uint64_t kStallMs = 2000;
inline constexpr std::uint64_t kWatchdogPeriodMs = 500;
inline constexpr std::uint64_t kHeartbeatPeriodMs = 250;
// A log file larger than this is moved to "<name>.1" before the next line.
inline constexpr std::uint64_t kRotateBytes = 524288;

// Starts the diagnostics once, on the UI thread, before anything else of the application runs:
// start instant, panic handlers, watchdog thread, first beat, heartbeat timer, injected hang and the
// quit handler that sets the shutting-down flag. A second call only keeps the first start instant.
void init(QCoreApplication& app);

// Milliseconds since the first `init` (0 before it).
std::uint64_t since_start_ms();
// Stamps the heartbeat now (at least 1, so a recorded beat is never 0).
void stamp_beat();
// The last heartbeat, 0 when none was recorded.
std::uint64_t beat();
bool shutting_down();
void set_shutting_down();

// Appends "[local time] v<version> <message>\n" to <data root>/logs/<file>, rotating first. The
// file is private to the user (0600); errors are swallowed.
void log_line(std::string_view file, std::string_view message);

// The watchdog's memory between two wake-ups.
struct WatchState {
  bool stalled = false;
  std::uint64_t remembered_beat = 0;
};

// One wake-up of the watchdog: given the clock and the last beat (both in ms since start), moves
// the state on and returns the line to write to hangs.log, if any.
std::optional<std::string> watchdog_step(WatchState& state, std::uint64_t now, std::uint64_t beat);

// The stall asked for by TESSOMAR_INJECT_HANG_MS: a plain unsigned decimal, optionally preceded by
// "+", greater than 0 and without overflow; anything else asks for none.
std::optional<std::uint64_t> parse_inject_hang(std::optional<std::string_view> value);

// The panic entry written to panics.log (without the time prefix): "panic 于 <location>（线程
// <thread>）：<message>\n<backtrace>".
std::string panic_entry(std::string_view location, std::string_view thread, std::string_view message,
                        std::string_view backtrace);

// Names the calling thread for panic entries (Linux thread names hold only 15 bytes).
void set_thread_label(std::string label);

}  // namespace reliability
