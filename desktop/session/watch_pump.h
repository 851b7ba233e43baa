#pragma once
// The timing of the folder watch's rescans, without Qt: when the pump starts an automatic rescan,
// when it gives a rescan up, how long it then holds back, and which results still count. Every
// rule reads the time it is given, so tests drive it with a manual clock.

#include <chrono>
#include <cstdint>
#include <optional>

#include "desktop/app/app_types.h"

namespace tessomar_desktop::watch {

using namespace std::chrono_literals;

// The pump looks at the change flag this often.
inline constexpr std::chrono::milliseconds kTickEvery = 400ms;
// Two rescans never start closer together than this, counted from the previous one's start.
inline constexpr std::chrono::milliseconds kSpacing = 1500ms;
// A rescan still running after this long is given up (a stuck network folder, a huge tree).
inline constexpr std::chrono::seconds kGiveUpAfter = 60s;

// The rescan bookkeeping of the open project's watch.
struct Rescans {
  // Bumped by every start, give-up, install and unload; a result counts only while it still holds.
  Generation generation = 0;
  std::optional<Generation> rescan_running;
  std::optional<Generation> abandoned_rescan;
  // Kept after the rescan ended: the spacing counts from it.
  std::optional<Instant> rescan_started;
  // None: no back-off.
  std::optional<Instant> rescan_backoff_since;
  // Give-ups in a row since the back-off was last cleared; read only while a back-off is held.
  std::uint32_t rescan_failures = 0;
};

// True while the back-off of repeated give-ups holds automatic rescans back: after the second
// give-up in a row for 60 s, the third 120 s, the fourth 240 s, and from the fifth on 480 s.
bool backoff_waits(const Rescans& r, Instant now);

// Whether an automatic rescan may start now, apart from the watcher and its flag: none in flight,
// a project open, the spacing kept and no back-off waiting.
bool may_start_automatic(const Rescans& r, bool project_open, Instant now);

// One tick of the pump: gives up a rescan in flight for longer than kGiveUpAfter, then answers
// whether an automatic rescan should start. Without a watcher nothing happens at all.
bool tick(Rescans& r, bool has_watcher, bool flag_up, bool project_open, Instant now);

// Records a rescan starting now; answers its generation.
Generation start(Rescans& r, Instant now);

// Takes in the arrival of the result of generation `g`; true when it is still the newest rescan
// and should be merged.
bool arrive(Rescans& r, Generation g);

// What installing or unloading a project does: every older result becomes stale, and nothing is
// in flight or held back.
void reset(Rescans& r);

}  // namespace tessomar_desktop::watch
