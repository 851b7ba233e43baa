#pragma once
// The account's cloud-backup status as the companion reports it (`sync status --with-syncing`),
// checked so that its lists agree, and the marks it puts on this computer's folders, which the
// library projects onto its projects. Pure functions over already-parsed JSON; no I/O, no state.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/strict_json.h"
#include "desktop/i18n/phrase.h"
#include "desktop/library/cloud_flags.h"

namespace tessomar_desktop::cloud {

// Whether backup of one book is on; a state this application does not know is unknown.
enum class BookState : std::uint8_t { on, off, unknown };

// A book on this computer that is not backed up.
struct BookRef {
  std::string title;
  std::string path;
  bool operator==(const BookRef&) const = default;
};

// A book with a cloud record; `path` is its folder on this computer.
struct BookEntry {
  std::string title;
  std::string path;
  BookState state = BookState::unknown;
  std::optional<std::uint64_t> collaborators;
  bool operator==(const BookEntry&) const = default;
};

struct StatusWire {
  bool enabled = false;
  // None: the companion could not tell whether automatic backup runs (unconfirmed while enabled).
  std::optional<bool> syncing;
  std::uint64_t generation = 0;
  std::optional<std::string> device_name;
  std::uint64_t local_books = 0;
  std::vector<BookRef> books_off;
  // The folders whose cloud state could not be checked in this pass.
  std::vector<std::string> skipped;
  std::optional<std::uint64_t> asset_max_bytes;
  std::optional<std::string> asset_max_human;
  std::vector<BookEntry> books;
  // The account's cloud storage limit in gigabytes, when the companion gives one.
  std::optional<std::uint64_t> quota_gb;
  // Whether the cloud keeps this computer's backup key only wrapped by the author's passphrase;
  // false for a backup made before passphrases, whose next backup asks for one.
  std::optional<bool> key_protected;
  // The key file in the cloud is damaged: the next backup given the passphrase wraps the key anew.
  std::optional<bool> key_damaged;
  // The account has a backup this computer cannot open yet: the restore brings its key here.
  std::optional<bool> restorable;
  bool operator==(const StatusWire&) const = default;
};

// The status record of `json`, rows kept as printed, or the one sentence that says why it cannot be
// read or why its lists contradict each other. The lists are checked only while backup is enabled.
std::variant<StatusWire, i18n::Phrase> parse_status(const tessomar_common::strict_json::Value& json);

// The folders `status` names, for the library's cloud flags.
library::BackupMarks backup_marks(const StatusWire& status);

}  // namespace tessomar_desktop::cloud
