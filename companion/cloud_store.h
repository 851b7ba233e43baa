#pragma once
// The folder standing for the cloud of the backup, and what each data root keeps of it.
//
// The cloud folder is $TESSOMAR_CLOUD when set, else `<data root>/cloud`; two data roots that name
// the same folder share one cloud, as two computers signed in to one account would. Per account
// (the stand-in's local account) it holds, under `accounts/<first 32 hex of SHA-256 of e-mail>/`:
//   identity.json   the account's backup identity (its key) wrapped by a key derived from the
//                   author's passphrase, which the cloud folder never holds: a computer new to the
//                   account gets the key only with the passphrase. Backups made before passphrases
//                   kept the plain key here; it is read as long as it is there, and replaced by the
//                   wrapped form at the first backup given a passphrase. File mode 0600
//   catalog.json    {"format":1,"key_id":…,"generation":n,"key_wrapped":true,"sealed":…}: the books,
//                   sealed under the identity (cloud_seal.h) with the account, key id and generation
//                   bound to it, and the heads of the generations before it (its history), so that a
//                   computer can tell an older or a forked catalog from the one it last saw.
//                   `key_wrapped` (absent before passphrases) says the account's key is kept wrapped,
//                   so a computer new to the account refuses a plain key planted beside it
//   blobs/xx/<mac>  file contents and book manifests, each sealed under its book's key and named
//                   by the HMAC of its plain bytes under that key; written once, never changed
//   seen/<device>.json  what each computer of the account last saw of the catalog (its generation,
//                   head and books), sealed under the identity: a computer new to the account, or
//                   one whose own memory is older, still tells a catalog put back from an older
//                   copy, and keeping this computer's books or rebuilding keeps the books another
//                   computer saw
//   aside/<stamp>/  earlier catalogs and key files that a rebuild moved out of the way (never
//                   deleted; the blobs they list stay in blobs/)
//   lock            the writers' lock: every change of catalog.json is made under it, after
//                   checking that the catalog is still the generation the change was built on
// Everything below the cloud folder is opened without following a link and read within a bound for
// its kind: whoever else writes the folder cannot lead a read or a write out of it.
// A data root keeps `backup/identity.json` (the key, 0600, in a 0700 folder),
// `backup/state.json` (whether backup runs here, the device id, and the last state of each book
// this root pushed or pulled, and what it was told of the cards kept twice) and `backup/trust.json` (the highest catalog generation and the head
// it has seen, and the key it holds and whether the cloud kept that key wrapped).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/fs.h"
#include "common/secret.h"
#include "companion/cli.h"
#include "companion/cloud_seal.h"
#include "companion/passphrase_strength.h"

namespace tessomar_standin::cloud {

namespace fs = std::filesystem;

// The e-mail of the stand-in's local account (the one `auth status` reports).
std::string account_email();
fs::path cloud_dir();
fs::path account_dir();

// The per-file limit of attachments and the account's cloud storage, as the status reports them.
inline constexpr std::uint64_t kAssetMaxBytes = 50ull * 1024 * 1024;
inline constexpr const char* kAssetMaxHuman = "50 MB";
inline constexpr std::uint64_t kQuotaGb = 5;

struct Identity {
  std::string key_id;  // names the key without telling anything of it
  Key key;
};
Identity new_identity();

// This data root's identity; none when it holds none. A file that cannot be read is a failure.
std::optional<Failure> load_identity(std::optional<Identity>& out);
std::optional<Failure> save_identity(const Identity& id);
// A key this root held before it took up another (kept beside the one it holds now); none when it
// kept no key of that id.
std::optional<Failure> load_earlier_identity(const std::string& key_id, std::optional<Identity>& out);
// The account's key as the cloud folder keeps it for a computer that has none.
struct Escrow {
  std::string key_id;
  // A check value over the whole record: it tells a file damaged in the cloud folder from a wrong
  // passphrase. Records written before it have none and open as they always did.
  // Wrapped by the passphrase: `kdf` and `sealed` hold it. Otherwise `plain` is the key itself, as
  // backups made before passphrases left it.
  bool wrapped = false;
  // The wrapped record carries its check value: damage is told apart from a wrong passphrase.
  bool checked = false;
  PassphraseKdf kdf;
  std::string sealed;
  std::optional<Identity> plain;
};
// The escrow of the account; none when the cloud folder holds none. sync.key_damaged for a record
// that is not whole (cut short, a changed byte, a cost out of bounds), another failure when the
// file cannot be read at all.
std::optional<Failure> load_escrow(std::optional<Escrow>& out);
Failure key_damaged();
// Wraps the identity's key with `passphrase` and puts it in the cloud folder in place of any escrow.
std::optional<Failure> save_escrow(const Identity& id, std::string_view passphrase);
// Puts a wrapped escrow back as it was read (a rebuild keeps the author's passphrase).
std::optional<Failure> restore_escrow(const Escrow& escrow);
// The identity the escrow holds, opened with `passphrase` when it is wrapped; none when the
// passphrase is wrong.
std::optional<Identity> open_escrow(const Escrow& escrow, std::string_view passphrase);
// The passphrase of a command's standard input (one trailing line feed dropped), or why there is
// none that can be used: sync.passphrase_needed when there is no input, sync.passphrase_short when
// it has fewer than kMinPassphraseChars characters or is not text.
std::optional<Failure> take_passphrase(const std::optional<std::string>& input, tessomar_common::SecretText& out);
// The same for a passphrase the author sets now: also sync.passphrase_weak, saying why, when it is
// easy to guess, as passphrase_weakness judges it.
std::optional<Failure> take_new_passphrase(const std::optional<std::string>& input, tessomar_common::SecretText& out);

// A card a merge kept twice (both computers had changed it): the card, the file right after it that
// holds the other text, and the name by which every computer remembers having told its author.
struct KeptBoth {
  std::string id;
  std::string card;
  std::string beside;
  bool operator==(const KeptBoth&) const = default;
};

struct BookRecord {
  std::string lineage;     // the book's identity in the cloud
  std::string project_id;  // the id in the book's project.yaml: how local folders are matched
  std::string title;
  std::string state;  // "on" or "off"
  std::string room;   // where its current cloud copy lives; a new one after each turn-off
  std::vector<std::string> tombs;  // the rooms of earlier turn-offs
  std::optional<std::string> head;  // its manifest blob; none while the first upload is unfinished
  std::uint64_t updated_at_ms = 0;
  std::string sealed_key;  // the book's key sealed under the identity, in base64
  // The cards kept twice whose card and file beside it both are in the book at `head`, so that
  // every computer that receives them is told (written only when there is one; older readers pass
  // over it). An entry goes with the first commit whose book lacks either file: the author has
  // dealt with the two texts by then, and the list never outgrows the book.
  std::vector<KeptBoth> kept_both;
  bool operator==(const BookRecord&) const = default;
};

struct Catalog {
  std::uint64_t generation = 0;
  std::uint64_t created_at_ms = 0;
  std::vector<BookRecord> books;
  // What names this very catalog (empty for one not yet written), and the heads of the generations
  // `history_from`, `history_from + 1`, … before it, the most recent kHistoryHeads of them.
  std::string head;
  std::uint64_t history_from = 0;
  std::vector<std::string> history;
  // The account's key was kept wrapped by a passphrase when this catalog was written (or earlier).
  bool key_wrapped = false;

  BookRecord* find(std::string_view lineage);
  BookRecord* find_project(std::string_view project_id);
};

// The catalog as the cloud holds it: none when the account has no backup. sync.catalog_syncing when
// the file is not whole JSON (what a sync client leaves mid-download), sync.needs_rebuild when a
// whole record does not open with `id` (another key, a damaged or unknown record).
std::optional<Failure> read_catalog(const Identity& id, std::optional<Catalog>& out);
Failure catalog_syncing();
// Whether the account has a catalog at all, readable or not.
bool catalog_exists();
// What the catalog's outer record says without opening it: its generation, the key it was sealed
// with and whether that key is kept wrapped; none when there is no catalog or it cannot be read.
struct CatalogLabel {
  std::uint64_t generation = 0;
  std::string key_id;
  bool key_wrapped = false;
};
std::optional<CatalogLabel> catalog_label();
// Writes the catalog as the next generation, its history carried on, and remembers it as the
// highest this root has seen; only under the writers' lock.
std::optional<Failure> write_catalog(const Identity& id, Catalog& catalog);
// The most recent generations whose heads a catalog carries.
inline constexpr std::size_t kHistoryHeads = 4096;

// What one computer of the account last saw of the catalog (the cloud folder's `seen/`).
struct SeenElsewhere {
  std::string device_id;
  std::string device_name;
  std::uint64_t generation = 0;
  std::string head;
  std::vector<BookRecord> books;
};
// Every record of `seen/` that opens with `id`, those of other keys or damaged passed over (they
// only add to what the catalog is checked against).
std::vector<SeenElsewhere> load_seen(const Identity& id);
// Records `catalog` as what this computer saw last.
std::optional<Failure> note_seen(const Identity& id, const Catalog& catalog);
// Whether `catalog` continues what the computers of `seen` saw: sync.catalog_rolled_back naming the
// computer that saw a newer one, as check_catalog tells it for this computer's own memory.
std::optional<Failure> check_seen(const std::vector<SeenElsewhere>& seen, const Catalog& catalog);
// The books another computer saw that `catalog` lacks (or holds as a record older than the one a
// computer saw in a newer generation), put back into it: an older catalog taken up again loses no
// book any computer of the account saw. The titles of the books put back.
std::vector<std::string> restore_seen_books(const std::vector<SeenElsewhere>& seen, Catalog& catalog);
// The highest generation any computer saw.
std::uint64_t highest_seen(const std::vector<SeenElsewhere>& seen);

// The writers' lock of the account; sync.cas_busy when another device holds it too long.
std::optional<Failure> lock_account(std::optional<tessomar_common::LockHandle>& out);

// A book's key, and its sealed form in the catalog.
std::string seal_book_key(const Identity& id, const std::string& lineage, const Key& key);
std::optional<Key> open_book_key(const Identity& id, const BookRecord& book);

// Blobs: stored once under their name; reading checks the seal and the name.
std::optional<Failure> put_blob(const Key& book_key, std::string_view name, std::string_view plain);
std::optional<std::string> get_blob(const Key& book_key, std::string_view name);

// Moves the account's catalog and key file into `aside/<stamp>/`, its blobs left in place; the
// folder's name.
std::optional<Failure> move_aside(std::string& moved_to);

// What this data root keeps.
struct LocalBase {
  std::string lineage;
  std::string head;
};
// What this root knows of one book's cards kept twice.
struct KeptHere {
  // Kept twice by a merge here and not in the catalog yet: the next commit of the book carries them.
  std::vector<KeptBoth> made;
  // The cards kept twice the author has been told of here, as (card, file beside), so none is
  // told twice: two computers' merges that kept the same file beside the card are one to the
  // author. Only those the catalog or `made` still holds are kept.
  std::set<std::pair<std::string, std::string>> told;
  // (card, file beside) of cards whose file beside holds this computer's own text, as a merge here
  // found them; kept until told.
  std::set<std::pair<std::string, std::string>> mine;
  bool empty() const { return made.empty() && told.empty() && mine.empty(); }
};
struct LocalState {
  bool syncing = false;
  std::string device_id;
  std::map<std::string, LocalBase> bases;  // book folder -> what it held when last in step
  std::map<std::string, KeptHere> kept;    // lineage -> its cards kept twice
  // lineage -> the heads this computer uploaded, the most recent kSentHeads: what another
  // computer's merge put beside a card is this computer's own text when one of them held it.
  std::map<std::string, std::vector<std::string>> sent;
};
inline constexpr std::size_t kSentHeads = 256;
std::optional<Failure> load_state(LocalState& out);
std::optional<Failure> save_state(const LocalState& state);

// What this data root trusts of the cloud: the highest catalog it has seen and the key it holds.
// A file that cannot be read trusts nothing more than a new computer does.
struct Trust {
  std::uint64_t generation = 0;
  std::string head;
  std::string key_id;
  bool key_wrapped = false;  // the cloud kept `key_id` wrapped by a passphrase at some point
  bool operator==(const Trust&) const = default;
};
Trust load_trust();
std::optional<Failure> save_trust(const Trust& trust);
// Whether `catalog` continues what this root has seen: sync.catalog_rolled_back for one of a lower
// generation, or one whose history does not hold the head seen here (a copy that went its own way).
// A catalog whose history begins after the generation seen here (one started anew by a rebuild or
// a re-push, or written before catalogs carried a history) is taken on its generation alone.
std::optional<Failure> check_catalog(const Trust& trust, const Catalog& catalog);
// `trust` with `catalog` as the highest seen when it is newer.
void note_catalog(Trust& trust, const Catalog& catalog);
// The failure of a key in the cloud folder that is not the one this root holds, or a plain key
// where the backup keeps its key wrapped: this root never takes it up.
Failure key_changed();
Failure key_unwrapped();
std::string device_name(const LocalState& state);

// A step hook for tests: when $TESSOMAR_CLOUD_HOLD is "<step>:<path>" and `step` matches, creates
// "<path>.reached" and waits until "<path>" exists, so a test can act at that point (kill the
// stand-in, or let another data root change the cloud) without guessing at timing.
void hold_at(std::string_view step);
// A kill hook for tests: when $TESSOMAR_CLOUD_KILL_AT is a count n, the stand-in kills itself
// (SIGKILL) at the n-th step it takes from then on: each name it makes, renames, links or removes
// on disk, and each step of hold_at. A seeded schedule of counts then stops a push or a pull at
// chosen points instead of at whatever moment a timer hits.
void arm_kill();

// The failure of a cloud file that could not be read or written: sync.unsafe_file for one that was
// refused (a link, a pipe, a file far too large), sync.io for any other.
Failure io_failure(const std::string& what, const tessomar_common::Error& e);

}  // namespace tessomar_standin::cloud
