#pragma once
// What the window reads of the companion's `sync` answers besides the status record: the author's
// text of a failed call, and the closing counts of a whole-library enrolment and of a pull.
// Pure functions; no I/O, no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/i18n/phrase.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::sync_wire {

// The author's text of a failed `sync` call: the table's text for the known codes (compared whole,
// byte for byte), the failure's own message otherwise; as a phrase, worded when it is shown.
std::string sync_error_text(const Failure& failure);
i18n::Phrase sync_error_phrase(const Failure& failure);

// A failure of turning on, rebuilding or turning off: its text, whether a rebuild would mend it,
// and whether backing up this computer's books as they stand would (a catalog refused as older
// than one this computer has seen).
struct SyncFailure {
  i18n::Phrase text;
  bool needs_rebuild = false;
  bool keeps_local = false;
  bool operator==(const SyncFailure&) const = default;
};
SyncFailure sync_failure(const Failure& failure);
// The failure's code is exactly "sync.needs_rebuild".
bool asks_rebuild(const Failure& failure);
// The failure's code is exactly "sync.catalog_rolled_back".
bool offers_keep_local(const Failure& failure);

// The closing counts of `sync on --all`: books put in the cloud by this run, already there, taken
// off earlier and left off, and not uploaded.
struct OnAllReceipt {
  std::uint64_t on = 0;
  std::uint64_t already = 0;
  std::uint64_t stopped = 0;
  std::uint64_t failed = 0;
  bool operator==(const OnAllReceipt&) const = default;
};

// A card changed on both computers that a merge kept twice: the book's title, the card's path in
// the book and the path of the file beside it that holds the other computer's version, or, with
// `mine_beside` (the other computer merged), this computer's; with `kept_elsewhere` (two other
// computers changed it), a version of neither side this computer wrote.
struct BothKept {
  std::string book;
  std::string card;
  std::string beside;
  bool mine_beside = false;
  bool kept_elsewhere = false;
  bool operator==(const BothKept&) const = default;
};

// A book that came back without some of its files, whose content in the cloud is damaged.
struct DamagedBook {
  std::string book;
  std::vector<std::string> files;
  bool operator==(const DamagedBook&) const = default;
};

// A book a pull could not bring here: its title and why, from its `pull_book` line's `error`.
struct FailedBook {
  std::string book;
  i18n::Phrase why;
  bool operator==(const FailedBook&) const = default;
};

// The closing counts of `sync pull`: books added, updated and failed, and the books reported as
// lacking their key on this computer; with what the `pull_book` lines told of merges, damage and
// the books that failed.
struct PullReceipt {
  std::uint64_t landed = 0;
  std::uint64_t updated = 0;
  std::uint64_t failed = 0;
  std::uint64_t room_key_missing = 0;
  std::vector<BothKept> both_kept;
  std::vector<DamagedBook> damaged;
  std::vector<FailedBook> failed_books;
  // The books this computer still backs up that another computer took out of backup.
  std::vector<std::string> turned_off_elsewhere;
  // Every book and every file came back.
  bool complete() const { return failed == 0 && damaged.empty(); }
  bool operator==(const PullReceipt&) const = default;
};

// The first line whose `step` is exactly "on_all_done"; a count that is not a non-negative integer
// reads as 0. None when the run has no such line (it did not finish). A line that repeats a field
// is passed over.
std::optional<OnAllReceipt> on_all_receipt(const std::vector<jobs::Value>& lines);
// The first line whose `step` is exactly "pull_done", with the `pull_book` lines of the whole run
// whose `status` is "room_key_missing" counted. None without a closing line.
std::optional<PullReceipt> pull_receipt(const std::vector<jobs::Value>& lines);
// The books a pull met, from its `pull_book` lines: those it landed anew (title and folder) and the
// folders of all it met, landed or already here.
struct PulledBooks {
  std::vector<std::pair<std::string, std::string>> landed;
  std::vector<std::string> folders;
};
PulledBooks pulled_books(const std::vector<jobs::Value>& lines);
// How far a pull of every book has come: the books and bytes the run covers (its `pull_begin`
// line) and those of the books it is through with (one `pull_book` line each, with its `bytes`).
struct PullProgress {
  std::uint64_t books = 0;
  std::uint64_t bytes = 0;
  std::uint64_t books_done = 0;
  std::uint64_t bytes_done = 0;
  bool operator==(const PullProgress&) const = default;
};
// `now` moved on by one line of a pull as it arrives; none before the run said what it covers. A
// line of another kind leaves it as it was.
std::optional<PullProgress> pull_progress(const jobs::Value& line, std::optional<PullProgress> now);
// The cards a push or an enrolment kept twice, from its answer's `conflicts`: objects with `title`,
// `card` and `beside`; an item that lacks one is passed over.
std::vector<BothKept> both_kept(const jobs::Value& answer);
// The titles of the books a push found taken out of backup on another computer while this one still
// backs them up, from its answer's `turned_off_elsewhere` (objects with `title`).
std::vector<std::string> turned_off_elsewhere(const jobs::Value& answer);
// The key of the text that says why `passphrase` cannot be set (fewer than 8 characters, or
// `again` differs from it); none when it can.
std::optional<std::string_view> passphrase_problem(std::string_view passphrase, std::string_view again);

// The lines a failed JSON-lines run printed, when its raw output is an array of them.
std::vector<jobs::Value> printed_lines(const Failure& failure);

}  // namespace tessomar_desktop::sync_wire
