#pragma once
// The recovery journal of the card being written: what the editor holds reaches this file within a
// moment of each change, long before the card itself is saved, so a killed process, a crash or a
// power cut loses nothing already written. Each card has its own journal under the profile's
// folder; a journal is removed when its card is saved clean, so one that is found at start-up holds
// words the card may lack, and is offered back to the author.
//
// A journal is a header naming the card, then records each holding the whole text at one moment.
// Every record carries its length and a checksum: a torn last record (the process died in the
// middle of a write) is ignored, and the record before it is the text recovered.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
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

// What a journal holds: its card, its last whole text and when that was written.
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

  // Appends the whole text; it is in the system's hands when this returns, on the disk after sync.
  Status append(std::string_view text, std::chrono::system_clock::time_point at);
  Status sync();
  const fs::path& file() const { return file_; }

 private:
  Writer(fs::path file, CardRef card, tessomar_common::Fd fd, std::uint64_t size)
      : file_(std::move(file)), card_(std::move(card)), fd_(std::move(fd)), size_(size) {}
  // Rewrites the journal as its header and this one text when old records have piled up.
  Status compact(std::string_view text, std::chrono::system_clock::time_point at);

  fs::path file_;
  CardRef card_;
  tessomar_common::Fd fd_;
  std::uint64_t size_ = 0;
};

// Removes a card's journal; a missing one is no error.
Status discard(const fs::path& folder, const CardRef& card);

// Writes the journals on a thread of its own, so the editor never waits for the disk. A text
// posted is written as soon as the thread takes it (a newer text of the same card posted meanwhile
// replaces it) and synced to the disk at least once every `sync_every` while texts arrive.
class Keeper {
 public:
  explicit Keeper(fs::path folder, std::chrono::milliseconds sync_every = std::chrono::seconds(1));
  // Writes and syncs what is still waiting, then stops.
  ~Keeper();
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;

  void post(const CardRef& card, std::string text);
  // The card was saved clean: its journal goes, after every text posted for it before.
  void clear(const CardRef& card);
  // Returns once everything posted before is written and synced.
  void flush();
  // The last failure to write a journal, if the latest attempt failed (for a warning).
  std::optional<std::string> failure() const;

 private:
  struct Pending {
    std::optional<std::string> text;  // none: clear the journal
  };
  void run();
  void write_one(const CardRef& card, Pending pending);
  void sync_all();

  const fs::path folder_;
  const std::chrono::milliseconds sync_every_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::map<CardRef, Pending> pending_;
  std::map<CardRef, Writer> writers_;  // the worker's own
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
