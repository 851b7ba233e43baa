#pragma once
// The stand-in's cloud backup, over the folder standing for the cloud (companion/cloud_store.h):
//   --json sync status --with-syncing     the status record: enabled, syncing, generation,
//                                         device_name, local_books, books_off, skipped,
//                                         asset_max_bytes, asset_max_human, quota_gb, books
//   --json sync enable                    turns backup on for the account (or resumes it here)
//   --json sync disable                   pauses it here; the cloud copy stays
//   --json sync on --all                  enrols every book: a line per book, then
//                                         {"step":"on_all_done","on","already","stopped","failed"}
//   --json --project <root> sync on       enrols one book: step lines "enabled", "room_ready",
//                                         "posted", then {"on":true,"lineage","room"}
//   --json --project <root> sync off --yes  takes one book out: {"off":true,"lineage"}
//   --json sync push                      backs up every enrolled book: {"committed":…, …}
//   --json sync rebuild --yes             moves the cloud copy aside and starts a new, empty one
//   --json sync pull --all                lands and updates books: {"step":"pull_book",…} lines,
//   --json sync pull --lineage <id>       then {"step":"pull_done","landed","updated","failed"}
//   --json sync catalog [--refresh]       the account's books in the cloud (version 1)
//   --json sync restore                   brings the account's backup identity to this data root
// Backup is automatic where it runs: each periodic save of a book's timeline (`version save --auto`)
// also backs that book up when it is enrolled (back_up_after_save).
// Failures are the error object with a `sync.*` code and exit code 1 (2 for a wrong command line).

#include <filesystem>

#include "companion/cli.h"

namespace tessomar_standin {

int sync_command(const Call& call);

// Backs up the book at `book` when backup runs on this data root and the book is enrolled. Quiet: a
// failure is one line on standard error, for the command it follows has done its own work.
void back_up_after_save(const std::filesystem::path& book);

}  // namespace tessomar_standin
