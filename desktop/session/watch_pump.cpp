/*
 * Decides when rescans may run and whose results count, as plain functions over a Rescans the
 * caller owns. A rescan begins in start, which hands out a generation, and ends in arrive with
 * that generation or when tick gives it up. Moving the generation on makes earlier results stale.
 */
#include "desktop/session/watch_pump.h"

#include <algorithm>
#include <limits>

namespace tessomar_desktop::watch {

namespace {

void give_up(Rescans& r, Instant now) {
  const bool in_a_row = r.rescan_backoff_since.has_value();
  // Stops at the maximum, since wrapping to 0 would lift the back-off.
  r.rescan_failures =
      in_a_row ? (r.rescan_failures == std::numeric_limits<std::uint32_t>::max() ? r.rescan_failures
                                                                                  : r.rescan_failures + 1)
               : 1;
  r.rescan_backoff_since = now;
  r.abandoned_rescan = r.generation;
  r.generation += 1;
  r.rescan_running.reset();
  r.rescan_started.reset();
}

}  // namespace

bool backoff_waits(const Rescans& r, Instant now) {
  if (!r.rescan_backoff_since || r.rescan_failures <= 1) return false;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *r.rescan_backoff_since).count();
  // The return above for counts up to 1 keeps this subtraction from wrapping.
  const std::uint32_t doublings = std::min<std::uint32_t>(r.rescan_failures - 2, 3);
  return seconds < 60 * (std::int64_t{1} << doublings);
}

bool may_start_automatic(const Rescans& r, bool project_open, Instant now) {
  if (r.rescan_running || !project_open) return false;
  if (r.rescan_started && now - *r.rescan_started < kSpacing) return false;
  return !backoff_waits(r, now);
}

bool tick(Rescans& r, bool has_watcher, bool flag_up, bool project_open, Instant now) {
  if (!has_watcher) return false;
  if (r.rescan_running) {
    if (!r.rescan_started || now - *r.rescan_started <= kGiveUpAfter) return false;
    give_up(r, now);
  }
  if (!flag_up) return false;
  return may_start_automatic(r, project_open, now);
}

Generation start(Rescans& r, Instant now) {
  r.rescan_started = now;
  r.generation += 1;
  r.rescan_running = r.generation;
  return r.generation;
}

// If 5 was given up and 7 is running, a late 5 leaves 7 in flight and answers false; the arrival
// of 7 then ends the back-off.
bool arrive(Rescans& r, Generation g) {
  if (r.rescan_running == g) r.rescan_running.reset();
  // A late result of a rescan that was given up clears nothing: the back-off stands.
  if (!r.abandoned_rescan || g > *r.abandoned_rescan) {
    r.rescan_backoff_since.reset();
    r.abandoned_rescan.reset();
  }
  return g == r.generation;
}

// The failure count can stay, because give_up restarts it at 1 when no back-off is held.
void reset(Rescans& r) {
  r.generation += 1;
  r.rescan_running.reset();
  r.rescan_started.reset();
  r.rescan_backoff_since.reset();
  r.abandoned_rescan.reset();
}

}  // namespace tessomar_desktop::watch
