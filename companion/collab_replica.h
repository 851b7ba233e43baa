#pragma once
// The book's side of a room: what was recorded of its cards (the deletion baseline, kept in
// `.tessomar/crdt/baseline.json` under the replica lock), and the exchange of recorded changes with
// the room's copy of the book on the relay (`<relay>/<room id>/book/`: `index.json` naming each
// card's text by its SHA-256, or null for a deleted card, and the texts in `blobs/<sha256>`).
//
// Recording never takes a card away on a doubt: a card that cannot be read is reported and keeps
// its last record; a card found empty that held text is reported and keeps its text in the room
// until the author confirms (allow empty); only a card gone from disk is recorded as deleted.
//
// The exchange is a three-way comparison per card of the recorded text (this book), the text last
// agreed with the relay, and the relay's text: whichever side changed since they agreed is carried
// to the other. A change the relay brings is written only over the exact text that was recorded
// (never over unrecorded work; a card written since it was recorded waits for the next exchange),
// and a card the room deletes goes to the book's card trash. A card deleted on one side and changed
// on the other comes back with the changed text. When both sides changed the text, the room's text
// (there first) stays in the card and this book's text becomes a card of its own beside it, named
// after this member, which goes to the room like any new card: neither text is replaced unseen,
// and the book whose text moved aside is told.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/folder.h"
#include "common/result.h"
#include "desktop/i18n/phrase.h"

namespace tessomar_standin::collab {

namespace fs = std::filesystem;

struct Baseline {
  struct Item {
    std::string fp;  // SHA-256 of the card file's bytes
    bool blank = false;
    // The file's size and modification time (ns) when it was read, kept only when that time was
    // old enough that a later write must change it: then an unchanged pair means unchanged text,
    // and a live session need not read every card every round.
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> mtime;
  };
  std::optional<std::int64_t> synced_at_ms;
  std::map<std::string, Item> recorded;
  // What the relay held when this book last agreed with it: the text's SHA-256, or none for a
  // deletion. A card the relay never held with this book has no entry.
  std::map<std::string, std::optional<std::string>> shared;
};

// The book's baseline; an empty one when there is none yet.
tessomar_common::Result<Baseline> read_baseline(const fs::path& book);
tessomar_common::Status write_baseline(const fs::path& book, const Baseline& baseline);

struct SyncReport {
  std::vector<std::string> emptied;
  std::vector<std::string> trashed;
  std::vector<std::string> unknown;
  std::optional<std::string> baseline_warning;
};
// Records the book's card files into `baseline` (by the rules above) and stamps the time. Fails
// only when the book's folder is not there: an absent book is never recorded as every card deleted.
tessomar_common::Result<SyncReport> record(const fs::path& book, Baseline& baseline, bool allow_empty);

struct Exchange {
  std::size_t written = 0;               // cards the relay wrote into the book or took to its trash
  std::vector<std::string> not_applied;  // cards the relay changed that the book could not take
  std::map<std::string, i18n::Phrase> why_not;  // why each of them was not taken
  // Cards both sides changed: the card now holds the room's text, and this book's text is the new
  // card `copy` beside it.
  struct KeptBoth {
    std::string card;
    std::string copy;
  };
  std::vector<KeptBoth> kept_both;
  bool relay_had_book = false;           // the relay held a copy before this exchange
  std::vector<std::string> unreadable;   // cards the host could not read, as the relay says
};
// One exchange with the room's folder on the relay, under the relay's lock. The host also publishes
// the book's title and the cards it could not read. `who` is this member's display name, which
// names the card that keeps this book's text when both sides changed one.
struct HostFacts {
  std::string title;
  std::vector<std::string> unreadable;
};
// Why an exchange did not go through: the error (its kind for code, its sentences for the log) and
// the reason as a phrase the window words in the author's language.
struct Unexchanged {
  tessomar_common::Error error;
  i18n::Phrase said;
};
// The relay's copy is read and written only through `relay_room` (collab_room.h): a copy that is
// no plain file, larger than such a copy can be, not whole JSON or not an object fails the
// exchange with the reason, and nothing is written then (the next exchange tries again).
tessomar_common::Result<Exchange, Unexchanged> exchange(const fs::path& book, Baseline& baseline,
                                                        const tessomar_common::Folder& relay_room,
                                                        const std::optional<HostFacts>& host, std::string_view who);

// The cards of `ex.not_applied` whose reason has not been told yet, with that reason. `told` (card
// to the reason last told) becomes what `ex` holds: a card is told again only when its reason
// changes, or when it waits again after it was taken.
std::map<std::string, i18n::Phrase> untold(const Exchange& ex, std::map<std::string, i18n::Phrase>& told);
// The card path that keeps `who`'s text of the card `rel` beside it: "<name>（<who>的版本）" with
// the card's extension, "-2", "-3", … added while `taken` says the path is in use. None when no
// free name is found.
std::optional<std::string> copy_path(std::string_view rel, std::string_view who,
                                     const std::function<bool(const std::string&)>& taken);
// The book's title as the relay has it, when the relay holds a copy.
std::optional<std::string> relay_title(const tessomar_common::Folder& relay_room);
// Whether the relay holds a copy of the book.
bool relay_has_book(const tessomar_common::Folder& relay_room);

// A card path a peer may name: relative, "/"-separated UTF-8 without control characters, no empty,
// ".", ".." or hidden part, ending in a card file name.
bool safe_card_path(std::string_view rel);

}  // namespace tessomar_standin::collab
