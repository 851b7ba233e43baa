// Building a project's lexical index from nothing: the shards are filled on one thread each, then
// the card rows are written, everything is flushed, and the new folder is swapped in.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/fill.h"
#include "common/fs.h"
#include "common/ident.h"
#include "companion/lexical_files.h"
#include "companion/lexical_index.h"
#include "platform/fs.h"

namespace tessomar_standin::lexical {

namespace sql = tessomar_workspace::sql;
using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

// A folder a crashed build left behind is removed by a later build once it is this old; a younger
// one may belong to a build still running in another process.
constexpr auto kStaleBuild = std::chrono::hours(1);

int shard_count() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void remove_stale_builds(const fs::path& base) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    if (entry.path().filename().string().rfind("search.new-", 0) != 0) continue;
    std::error_code time_ec;
    auto written = entry.last_write_time(time_ec);
    if (!time_ec && now - written > kStaleBuild) fs::remove_all(entry.path(), time_ec);
  }
}

Status fill_shard(const fs::path& file, int k, int shards, const Catalog& catalog, const fs::path& root,
                  std::vector<CardText>& texts, const std::string& build_id) {
  Result<sql::Db> db = open_db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return std::move(db).error();
  // Nothing here is kept unless the whole build succeeds, so it needs no journal of its own.
  for (const char* sql : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", kShardSchema}) {
    if (Status s = db->exec(sql); !s) return s;
  }
  Result<sql::Tx> tx = sql::Tx::begin(*db, false);
  if (!tx) return std::move(tx).error();
  for (std::size_t i = 0; i < catalog.cards.size(); ++i) {
    const auto row = static_cast<std::int64_t>(i + 1);
    if (shard_of(row, shards) != k) continue;
    texts[i] = read_card_text(catalog.cards[i], root);
    if (Status s = run_sql(*db, "INSERT INTO grams(rowid, text) VALUES(?1, ?2)", row, texts[i].searched()); !s)
      return s;
  }
  if (Status s = run_sql(*db, "INSERT INTO build(id) VALUES(?1)", build_id); !s) return s;
  return tx->commit();
}

Status write_cards(const fs::path& file, int shards, const Catalog& catalog, const std::vector<CardText>& texts,
                   const std::string& stamp, const std::string& build_id) {
  Result<sql::Db> db = open_db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return std::move(db).error();
  // Large pages keep a card's text in one piece, which makes the scan of short queries fast.
  for (const char* sql :
       {"PRAGMA page_size=65536", "PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", kCardsSchema}) {
    if (Status s = db->exec(sql); !s) return s;
  }
  Result<sql::Tx> tx = sql::Tx::begin(*db, false);
  if (!tx) return std::move(tx).error();
  for (std::size_t i = 0; i < catalog.cards.size(); ++i) {
    const CatalogCard& card = catalog.cards[i];
    const auto n = static_cast<std::int64_t>(i + 1);
    const Place& place = catalog.places[card.place];
    if (Status s = run_sql(*db, kInsertCard, n, card.id, n, card.key, card.title, place.titles_json, place.ids_text,
                           label_of(card, place), texts[i].body, texts[i].folded);
        !s)
      return s;
  }
  for (const std::string& id : catalog.folders) {
    if (Status s = run_sql(*db, "INSERT INTO folders(id) VALUES(?1)", id); !s) return s;
  }
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"layout", kLayout},
                                   {"shards", std::to_string(shards)},
                                   {"build", build_id},
                                   {"stamp", stamp}}) {
    if (Status s = run_sql(*db, "INSERT INTO meta(key, value) VALUES(?1, ?2)", key, value); !s) return s;
  }
  return tx->commit();
}

// Flushes every file of the new folder and the folder itself: a crash after the swap must not
// leave an index whose pages never reached the disk.
Status flush_folder(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::sys(errno);
    int rc = platform::full_fsync(fd);
    int saved = errno;
    ::close(fd);
    if (rc != 0) return Error::sys(saved);
  }
  if (ec) return Error::sys(ec.value());
  if (platform::fsync_dir(dir.c_str()) != 0) return Error::sys(errno);
  return {};
}

Status swap_in(const fs::path& fresh, const fs::path& dir) {
  Status moved = tessomar_common::rename_no_clobber(fresh, dir);
  if (moved) return platform::fsync_dir(dir.parent_path().c_str()) == 0 ? Status{} : Status{Error::sys(errno)};
  if (moved.error().errnum() != EEXIST && moved.error().errnum() != ENOTEMPTY) return moved;
  if (platform::rename_exchange(fresh.c_str(), dir.c_str()) != 0) return Error::sys(errno);
  std::error_code ec;
  fs::remove_all(fresh, ec);  // now the old index
  return platform::fsync_dir(dir.parent_path().c_str()) == 0 ? Status{} : Status{Error::sys(errno)};
}

}  // namespace

Status build_index(const fs::path& root, const Catalog& catalog, const std::string& stamp) {
  const fs::path base = root / ".tessomar";
  remove_stale_builds(base);
  std::string pattern = (base / "search.new-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    return Error::sys(errno).wrap(fill("建不了搜索索引的文件夹：{}", tessomar_common::shown_path(base)));
  }
  const fs::path fresh = pattern;
  const int shards = shard_count();
  const std::string build_id = tessomar_common::uuid_v4();
  std::vector<CardText> texts(catalog.cards.size());
  std::vector<Status> filled(static_cast<std::size_t>(shards));
  {
    std::vector<std::jthread> workers;
    for (int k = 0; k < shards; ++k) {
      workers.emplace_back([&, k] {
        filled[static_cast<std::size_t>(k)] =
            fill_shard(fresh / shard_file(k), k, shards, catalog, root, texts, build_id);
      });
    }
  }
  Status done;
  for (Status& s : filled) {
    if (!s && done) done = std::move(s);
  }
  if (done) done = write_cards(fresh / kCardsFile, shards, catalog, texts, stamp, build_id);
  if (done) done = flush_folder(fresh);
  if (done) done = swap_in(fresh, index_dir(root));
  if (!done) {
    std::error_code ec;
    fs::remove_all(fresh, ec);
    return std::move(done).error().wrap("搜索索引没建成");
  }
  return {};
}

}  // namespace tessomar_standin::lexical
