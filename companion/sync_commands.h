#pragma once
// The stand-in's cloud backup, over the folder standing for the cloud (companion/cloud_store.h):
//   --json sync status --with-syncing     the status record: enabled, syncing, generation,
//                                         device_name, local_books, books_off, skipped,
//                                         asset_max_bytes, asset_max_human, quota_gb, books, and
//                                         key_protected (the cloud keeps this computer's key only
//                                         wrapped by a passphrase), key_damaged (the key file in the
//                                         cloud is damaged) and restorable (the account has a
//                                         backup this computer has no key for yet)
//   --json sync enable --passphrase-stdin turns backup on for the account with the recovery
//                                         passphrase on standard input (or resumes it here);
//                                         "passphrase_changed" as below
//   --json sync disable                   pauses it here; the cloud copy stays
//   --json sync on --all                  enrols every book: a line per book, then
//                                         {"step":"on_all_done","on","already","stopped","failed"}
//   --json --project <root> sync on       enrols one book: step lines "enabled", "room_ready",
//                                         "posted", then {"on":true,"lineage","room"}
//   --json --project <root> sync off --yes  takes one book out: {"off":true,"lineage"}
//   --json sync push [--passphrase-stdin] backs up every enrolled book: {"committed":…, …,
//                                         "conflicts", "turned_off_elsewhere", "key_protected",
//                                         "passphrase_changed"}; with a passphrase, the key of a
//                                         backup made before passphrases (or whose key file is
//                                         damaged) is wrapped first, and a passphrase that does not
//                                         open the key the cloud keeps is a new one: the key is
//                                         wrapped with it in the old one's place
//                                         ("passphrase_changed": true)
//   --json sync push --keep-local         the same over a catalog refused as older: every book goes
//                                         up as it stands here, above every generation seen, and
//                                         every book another computer saw, or that this one backed
//                                         up, stays in the cloud ("kept_books" names those put back)
//   --json sync rebuild --yes             moves the cloud copy aside and starts a new one holding
//                                         the books of the old one and those any computer saw (the
//                                         key stays, and its passphrase unless a new one is given)
//   --json sync pull --all                lands and updates books: {"step":"pull_begin","books",
//   --json sync pull --lineage <id>       "bytes"} (what the run covers), {"step":"pull_book",…,
//                                         "bytes"} lines, then {"step":"pull_done","landed",
//                                         "updated","failed"}
//   --json sync catalog [--refresh]       the account's books in the cloud (version 1)
//   --json sync restore [--passphrase-stdin]  brings the account's backup key to this data root,
//                                         unwrapped with the passphrase on standard input
// Between computers each book is merged file by file against the cloud's head this computer last
// met (companion/cloud_merge.h): a push first takes in what another computer pushed since, a pull
// never overwrites what this computer changed, and a card changed on both keeps both texts, the
// other computer's in a new card right after it. The catalog lists those cards with the book, so
// every computer that receives one is told of it once, whichever computer kept it: push and
// enrolment answers and `pull_book` lines list them under "conflicts" ({card, beside}, with
// "mine_beside" when the card beside holds this computer's text, "kept_elsewhere" when it holds
// neither side this computer wrote), and files whose content in the cloud is damaged under
// "damaged" (the rest of the book still comes in).
// Backup is automatic where it runs: each periodic save of a book's timeline (`version save --auto`)
// also backs that book up when it is enrolled (back_up_after_save); a merge that would keep two
// texts of a card waits for the author's own push.
// Trust: a catalog older than the newest this computer or any other of the account has seen (each
// leaves its record in the cloud folder), or not descended from it, is refused
// (sync.catalog_rolled_back) and nothing here changes; a book that another computer took out of
// backup while this one still backs it up is told by every push ("turned_off_elsewhere") and pull
// (a `pull_book` line with status "turned_off_elsewhere"); a key in the cloud folder that is
// not the one this computer holds is never taken up (sync.key_changed), nor a plain key where the
// backup keeps its key wrapped (sync.key_unwrapped); a damaged key file is told as such
// (sync.key_damaged), never as a wrong passphrase; a new passphrase that is easy to guess is
// refused (sync.passphrase_weak).
// One push, pull or enrolment runs at a time on a data root (sync.busy_here). Everything that
// reaches the account refuses with sync.no_login while it is signed out. Failures are the error
// object with a `sync.*` code and exit code 1 (2 for a wrong command line).

#include <filesystem>

#include "companion/cli.h"

namespace tessomar_standin {

int sync_command(const Call& call);

// Backs up the book at `book` when backup runs on this data root and the book is enrolled. Quiet: a
// failure is one line on standard error, for the command it follows has done its own work.
void back_up_after_save(const std::filesystem::path& book);

}  // namespace tessomar_standin
