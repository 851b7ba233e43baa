#pragma once
// The recovery journal of the card being written: what the editor holds reaches this file within a
// moment of each change, long before the card itself is saved, so a killed process, a crash or a
// power cut loses nothing already written. Each card has its own journal under the profile's
// folder; a journal is removed when its card is saved clean, so one that is found at start-up holds
// words the card may lack, and is offered back to the author.
//
// A journal is a header naming the card, then records: a whole text at one moment, or the text at a
// revision followed by each change made to it (where, how much went, what came), so that a key
// typed into a long card costs the journal the key's bytes and not the card's. Every record carries
// its length and a checksum: a torn last record (the process died in the middle of a write) is
// ignored, and the text the records before it make up is the text recovered.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/fd.h"
#include "common/result.h"

namespace tessomar_workspace::journal {

namespace fs = std::filesystem;
using tessomar_common::Result;
using tessomar_common::Status;

// Which card a journal belongs to: the project's folder and the card's path inside it.
struct CardRef {
  std::string project;
  std::string card;
  bool operator==(const CardRef&) const = default;
  auto operator<=>(const CardRef&) const = default;
};

// The journals' folder of a profile folder.
fs::path folder_of(const fs::path& profile_dir);

// The journal file of a card in `folder`.
fs::path file_of(const fs::path& folder, const CardRef& card);

// One change of a text, as the editor counts it: `removed` UTF-16 units at unit `at` gave way to
// `inserted`; `revision` is the text's revision the change made, one past the one before. Units,
// not characters, keep a change exact wherever the editor cuts its text.
struct Edit {
  std::uint64_t revision = 0;
  std::uint64_t at = 0;
  std::uint64_t removed = 0;
  std::u16string inserted;
  bool operator==(const Edit&) const = default;
};

// A text shared between the editor's side and the journal's thread without a copy.
using SharedText = std::shared_ptr<const std::string>;

// `text` with `edits` made to it in turn; none when a change does not fit the text it meets.
std::optional<std::string> apply_edits(std::string_view text, const std::vector<Edit>& edits);

// What a journal holds: its card, its last text and when that was written.
struct Found {
  CardRef card;
  std::string text;
  std::chrono::system_clock::time_point written;
  fs::path file;
};

// Reads one journal. A journal whose header cannot be read is an error; one without a whole text
// record gives none.
Result<std::optional<Found>> read(const fs::path& file);

// Every journal of `folder` that holds a text, oldest first; unreadable files are passed over.
std::vector<Found> list(const fs::path& folder);

// One card's journal, open for appending.
class Writer {
 public:
  // Starts the journal of `card` afresh (an old one is replaced) in `folder`, which is created
  // when missing and kept for the user alone.
  static Result<Writer> start(const fs::path& folder, const CardRef& card);

  // Starts the journal of `card` afresh as `text` at `revision` and the changes made after it, in
  // one replacement of the file: a journal replaced this way is either the old one or the new one
  // whatever moment the process dies at.
  static Result<Writer> start_from(const fs::path& folder, const CardRef& card, std::string_view text,
                                   std::uint64_t revision, const std::vector<Edit>& edits,
                                   std::chrono::system_clock::time_point at);

  // Appends the whole text; it is in the system's hands when this returns, on the disk after sync.
  Status append(std::string_view text, std::chrono::system_clock::time_point at);
  // Appends changes that follow the text the journal holds.
  Status append_edits(const std::vector<Edit>& edits, std::chrono::system_clock::time_point at);
  Status sync();
  const fs::path& file() const { return file_; }
  std::uint64_t size() const { return size_; }

 private:
  Writer(fs::path file, CardRef card, tessomar_common::Fd fd, std::uint64_t size)
      : file_(std::move(file)), card_(std::move(card)), fd_(std::move(fd)), size_(size) {}
  Status append_bytes(std::string_view bytes);
  // Rewrites the journal as its header and this one text when old records have piled up.
  Status compact(std::string_view text, std::chrono::system_clock::time_point at);

  fs::path file_;
  CardRef card_;
  tessomar_common::Fd fd_;
  std::uint64_t size_ = 0;
};

// Removes a card's journal, resting or not; a missing one is no error.
Status discard(const fs::path& folder, const CardRef& card);

// Writes the journals on a thread of its own, so the editor never waits for the disk. A text
// posted is written as soon as the thread takes it (a newer text of the same card posted meanwhile
// replaces it) and synced to the disk at least once every `sync_every` while texts arrive.
//
// A card can instead be followed by its changes: the keeper holds the text it started from (shared,
// not copied) and the changes since, writes the changes as they come, and writes a whole text only
// when a journal starts or when its changes have piled up. It also answers the text at the latest
// revision, made up on the caller's thread, so a save needs no copy of the editor's text.
class Keeper {
 public:
  explicit Keeper(fs::path folder, std::chrono::milliseconds sync_every = std::chrono::seconds(1));
  // Writes and syncs what is still waiting, then stops.
  ~Keeper();
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;

  void post(const CardRef& card, std::string text);
  // Changes of the card's text along the line of changes `chain`, which starts from `base`, the
  // text at `base_revision`. The first post of a chain starts the card's journal, with its base and
  // the changes given, and is the only one that needs the base: false when the
  // keeper does not follow that chain and none is given, or when the changes do not follow on from
  // the ones posted before; the caller then posts the whole text.
  bool post_edits(const CardRef& card, std::uint64_t chain, const SharedText& base, std::uint64_t base_revision,
                  std::vector<Edit> edits);
  // The card was saved clean with the text of `revision`, the last one posted along `chain`: its
  // journal is out of a restart's way (it rests under another name), and the keeper follows on, so
  // the next change puts the journal back and appends to it, without the whole text written again.
  void post_saved(const CardRef& card, std::uint64_t chain, std::uint64_t revision);
  // The card's text at `revision`, one posted along `chain` that the chain's start has not passed
  // (a save may take its text after more changes were posted); none when the keeper does not
  // follow that chain up to there. The text becomes the chain's new start.
  std::optional<SharedText> text_at(const CardRef& card, std::uint64_t chain, std::uint64_t revision);
  // The card was saved clean: its journal goes, after every text posted for it before.
  void clear(const CardRef& card);
  // Returns once everything posted before is written and synced.
  void flush();
  // The last failure to write a journal, if the latest attempt failed (for a warning).
  std::optional<std::string> failure() const;

 private:
  struct Pending {
    std::optional<std::string> text;  // none and no changes due: clear the journal
    bool edits = false;               // changes of the followed chain are due
    std::optional<std::uint64_t> saved;
  };
  // A card followed by its changes: the text at `base_revision` and the changes after it; `unwritten`
  // those the worker has still to write.
  struct Followed {
    std::uint64_t chain = 0;
    SharedText base;
    std::uint64_t base_revision = 0;
    std::vector<Edit> edits;
    std::vector<Edit> unwritten;
    std::uint64_t last_revision = 0;
  };
  struct Open {
    Writer writer;
    std::optional<std::uint64_t> chain;  // none: the journal holds whole texts
    std::uint64_t written_revision = 0;
    bool resting = false;  // its card was saved clean with what it holds
  };
  void run();
  void write_one(const CardRef& card, Pending pending);
  Status write_edits(const CardRef& card, const std::optional<std::uint64_t>& saved);
  void sync_all();

  const fs::path folder_;
  const std::chrono::milliseconds sync_every_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::map<CardRef, Pending> pending_;
  std::map<CardRef, Followed> followed_;
  std::map<CardRef, Open> writers_;  // the worker's own
  std::uint64_t posted_ = 0;  // texts and clears posted so far
  std::uint64_t synced_ = 0;  // of those, how many are written and synced
  bool dirty_ = false;        // written since the last sync (worker only)
  std::uint64_t flush_upto_ = 0;  // the posts a flush waits for
  bool sync_now_ = false;
  bool stopping_ = false;
  std::optional<std::string> failure_;
  std::thread worker_;
};

}  // namespace tessomar_workspace::journal
