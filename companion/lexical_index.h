#pragma once
// A project's lexical search index, kept by the stand-in companion in `.tessomar/search/`:
// - `cards.sqlite`: one row per card (id, place in the tree, title, the titles and ids of the
//   folders above it, the key its text was read under, the text, and its folded form when that
//   differs), the ids of the folders, and the tree.yaml stamp the index was last brought up to;
// - `trigram-<n>.sqlite`: the shards of one FTS5 index (trigram tokenizer, case-sensitive, without
//   positions or stored content) over the folded texts; the card of row r lives in shard r % n.
// Shards let a build from nothing run on several threads. Afterwards they are attached to one
// connection, so each update of cards and shards commits as one transaction. A build from nothing
// fills a fresh folder and swaps it in with one rename, so no reader sees half a build; every file
// carries the build's id, and a reader that opened across a swap notices and opens again.
//
// Queries of three characters or more take their candidate cards from the trigram index and
// confirm each in its text; shorter queries scan the stored folded texts. Either way the hits are
// exactly the places a plain scan of the texts finds (index_match.h), in tree order.
//
// An Index is used by one thread at a time. Several processes may use one project's index at once:
// SQLite's locks order their updates, and an update re-checks the stamp once it holds the lock.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "companion/index_catalog.h"
#include "project/hit.h"
#include "workspace/sqlite.h"

namespace tessomar_standin::lexical {

// Call before anything else uses SQLite in the process: building threads then allocate without
// SQLite's global statistics lock, which otherwise serialises them.
void prepare_sqlite_for_threads();

// `<root>/.tessomar/search`.
fs::path index_dir(const fs::path& root);

struct Refreshed {
  std::size_t cards = 0;    // cards indexed now
  std::size_t read = 0;     // card files read by this refresh
  std::size_t dropped = 0;  // entries of cards that are gone
  bool rebuilt = false;     // built from nothing
};

// The tree record, read on another thread from the start, while the index loads what it holds.
class CatalogJob {
 public:
  explicit CatalogJob(const fs::path& root);
  // Waits for the reading once; the catalog stays owned by the job.
  tessomar_common::Result<const Catalog*> get();

 private:
  std::future<tessomar_common::Result<Catalog>> job_;
  std::optional<tessomar_common::Result<Catalog>> result_;
};

class Index {
 public:
  // The index of the project at `root`, first brought up to date with tree.yaml: built from
  // nothing when it is missing, damaged, of another layout or far behind; otherwise only the cards
  // whose key changed are read again. Errors: not a project, tree.yaml unreadable, the index
  // cannot be written.
  static tessomar_common::Result<Index> open_current(const fs::path& root, Refreshed* report = nullptr);

  // How many cards the index lacks or holds in an older state, plus the entries of cards that are
  // gone; all cards when there is no index. Reads only.
  static tessomar_common::Result<std::uint64_t> missing(const fs::path& root);

  // The places of `query` in tree order, at most `limit`; with `scope`, only in cards below that
  // folder, which must exist. An empty query finds nothing.
  tessomar_common::Result<std::vector<tessomar_project::model::Hit>> find(std::string_view query,
                                                                         const std::optional<std::string>& scope,
                                                                         std::size_t limit);

 private:
  Index(tessomar_workspace::sql::Db db, int shards, std::string stamp)
      : db_(std::move(db)), shards_(shards), stamp_(std::move(stamp)) {}

  // The index as it is on disk; none when there is none or it cannot be used as it is (damaged,
  // of another layout, caught in the middle of a swap, or not plain files).
  static std::optional<Index> open_existing(const fs::path& root, bool read_only);
  // Brings the index to `catalog`; false (nothing changed) when so much changed that building
  // from nothing is quicker.
  tessomar_common::Result<bool> update(const fs::path& root, CatalogJob& catalog, const std::string& stamp,
                                       Refreshed& report);
  // The rows whose text may hold `folded_query` (three characters or more), in tree order.
  tessomar_common::Result<std::vector<std::int64_t>> candidates(std::string_view folded_query);
  // The rows whose folded text holds `folded_query` (and, when `scope_mark` is not empty, whose
  // folder ids hold it), in tree order, reading every stored text.
  tessomar_common::Result<std::vector<std::int64_t>> scan(std::string_view folded_query,
                                                          const std::string& scope_mark);
  tessomar_common::Status add_grams(std::int64_t row, std::string_view text);
  tessomar_common::Status remove_grams(std::int64_t row);

  tessomar_workspace::sql::Db db_;  // cards.sqlite, with shard k attached as "s<k>"
  int shards_ = 1;
  std::string stamp_;
};

// Builds the index of `catalog` from nothing and swaps it in (lexical_build.cpp).
tessomar_common::Status build_index(const fs::path& root, const Catalog& catalog, const std::string& stamp);

}  // namespace tessomar_standin::lexical
