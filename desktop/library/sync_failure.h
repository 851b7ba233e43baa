#pragma once
// The author's text of a failed `sync` call. Cloud backup words its own failures with it, and the
// projects page words a failed read of the cloud catalog the same way, so it sits with the library.
// Pure functions; no I/O, no state.

#include <string>

#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::sync_wire {

// The author's text of a failed `sync` call: the table's text for the known codes (compared whole,
// byte for byte), the failure's own message otherwise.
std::string sync_error_text(const Failure& failure);

// A failure of turning on, rebuilding or turning off: its text, whether a rebuild would mend it,
// and whether backing up this computer's books as they stand would (a catalog refused as older
// than one this computer has seen).
struct SyncFailure {
  std::string text;
  bool needs_rebuild = false;
  bool keeps_local = false;
  bool operator==(const SyncFailure&) const = default;
};
SyncFailure sync_failure(const Failure& failure);
// The failure's code is exactly "sync.needs_rebuild".
bool asks_rebuild(const Failure& failure);
// The failure's code is exactly "sync.catalog_rolled_back".
bool offers_keep_local(const Failure& failure);

}  // namespace tessomar_desktop::sync_wire
