#include "companion/lexical_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "common/fill.h"
#include "common/fs.h"
#include "companion/lexical_files.h"
#include "project/project.h"

namespace tessomar_standin::lexical {

namespace sql = tessomar_workspace::sql;
using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

bool is_plain(const fs::path& path, mode_t kind) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

Status check_project(const fs::path& root) {
  // The index is written inside `.tessomar`; a link there would carry the writes elsewhere.
  if (!is_plain(root / ".tessomar", S_IFDIR) || !tessomar_project::still_a_project(root)) {
    return Error::msg(fill("不是砚舟项目：{}", tessomar_common::shown_path(root)));
  }
  return {};
}

std::optional<std::string> meta_value(sql::Db& db, const char* key) {
  Result<sql::Stmt> st = db.prepare("SELECT value FROM meta WHERE key=?1");
  if (!st) return std::nullopt;
  st->bind(1, key);
  Result<bool> row = st->step();
  if (!row || !*row) return std::nullopt;
  return st->column_text(0);
}

// What the index holds of one card, short of its text.
struct Held {
  std::int64_t row = 0;
  std::string key;
  std::int64_t seq = 0;
  std::int64_t label = 0;
  bool seen = false;
};

Result<std::unordered_map<std::string, Held>> held_cards(sql::Db& db) {
  std::unordered_map<std::string, Held> out;
  Result<sql::Stmt> st = db.prepare("SELECT row, card_id, key, seq, label FROM cards");
  if (!st) return std::move(st).error();
  for (;;) {
    Result<bool> row = st->step();
    if (!row) return std::move(row).error();
    if (!*row) return out;
    out.emplace(st->column_text(1), Held{st->column_int(0), st->column_text(2), st->column_int(3), st->column_int(4)});
  }
}

std::size_t indexed_count(sql::Db& db) {
  Result<sql::Stmt> st = db.prepare("SELECT count(*) FROM cards");
  if (!st) return 0;
  Result<bool> row = st->step();
  return row && *row ? static_cast<std::size_t>(st->column_int(0)) : 0;
}

}  // namespace

CatalogJob::CatalogJob(const fs::path& root) : job_(std::async(std::launch::async, read_catalog, root)) {}

Result<const Catalog*> CatalogJob::get() {
  if (!result_) result_.emplace(job_.get());
  if (!*result_) return result_->error();
  return &result_->value();
}

void prepare_sqlite_for_threads() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

fs::path index_dir(const fs::path& root) { return root / ".tessomar" / "search"; }

std::optional<Index> Index::open_existing(const fs::path& root, bool read_only) {
  const fs::path dir = index_dir(root);
  if (!is_plain(dir, S_IFDIR) || !is_plain(dir / kCardsFile, S_IFREG)) return std::nullopt;
  Result<sql::Db> db = open_db(dir / kCardsFile, read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  if (!db) return std::nullopt;
  // The index is drawn from the cards and can be built again, so an update is not flushed: the
  // journal still keeps it whole when the process dies, and an update that meets a file damaged
  // by a power cut builds the index from nothing.
  if (!read_only && !db->exec("PRAGMA synchronous=OFF")) return std::nullopt;
  std::optional<std::string> layout = meta_value(*db, "layout");
  std::optional<std::string> shards_text = meta_value(*db, "shards");
  std::optional<std::string> build = meta_value(*db, "build");
  std::optional<std::string> stamp = meta_value(*db, "stamp");
  if (!layout || *layout != kLayout || !shards_text || !build || !stamp) return std::nullopt;
  int shards = 0;
  auto [end, ec] = std::from_chars(shards_text->data(), shards_text->data() + shards_text->size(), shards);
  if (ec != std::errc() || end != shards_text->data() + shards_text->size() || shards < 1 || shards > 64)
    return std::nullopt;
  for (int k = 0; k < shards; ++k) {
    const fs::path file = dir / shard_file(k);
    if (!is_plain(file, S_IFREG)) return std::nullopt;
    const std::string attach = "ATTACH DATABASE ?1 AS " + shard_name(k);
    if (!run_sql(*db, attach.c_str(), fs::absolute(file).string())) return std::nullopt;
    if (!read_only && !db->exec(("PRAGMA " + shard_name(k) + ".synchronous=OFF").c_str())) return std::nullopt;
    const std::string query = "SELECT id FROM " + shard_name(k) + ".build";
    Result<sql::Stmt> st = db->prepare(query.c_str());
    if (!st) return std::nullopt;
    Result<bool> row = st->step();
    if (!row || !*row || st->column_text(0) != *build) return std::nullopt;
  }
  return Index(std::move(*db), shards, std::move(*stamp));
}

Result<Index> Index::open_current(const fs::path& root, Refreshed* report) {
  Refreshed ignored;
  Refreshed& r = report ? *report : ignored;
  if (Status s = check_project(root); !s) return std::move(s).error();
  const std::string stamp = tree_stamp(root).value_or("none");
  std::optional<CatalogJob> catalog;
  // A second try covers an index swapped in by another process while this one opened it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<Index> index = open_existing(root, false);
    if (!index) continue;
    if (index->stamp_ == stamp) {
      if (report) r.cards = indexed_count(index->db_);
      return std::move(*index);
    }
    if (!catalog) catalog.emplace(root);
    Result<bool> updated = index->update(root, *catalog, stamp, r);
    if (updated && *updated) return std::move(*index);
    if (!catalog->get()) return catalog->get().error();
    break;  // damaged on the way, or far behind: build from nothing
  }
  if (!catalog) catalog.emplace(root);
  Result<const Catalog*> cards = catalog->get();
  if (!cards) return cards.error();
  if (Status s = build_index(root, **cards, stamp); !s) return std::move(s).error();
  r = Refreshed{(*cards)->cards.size(), (*cards)->cards.size(), 0, true};
  std::optional<Index> index = open_existing(root, false);
  if (!index) return Error::msg(fill("搜索索引建好了却打不开：{}", tessomar_common::shown_path(index_dir(root))));
  return std::move(*index);
}

Result<bool> Index::update(const fs::path& root, CatalogJob& job, const std::string& stamp, Refreshed& r) {
  Result<sql::Tx> tx = sql::Tx::begin(db_, true);
  if (!tx) return std::move(tx).error();
  // Another process may have brought the index up to the same state while this one waited.
  if (std::optional<std::string> now = meta_value(db_, "stamp"); now && *now == stamp) {
    if (Status s = tx->commit(); !s) return std::move(s).error();
    stamp_ = stamp;
    r.cards = indexed_count(db_);
    return true;
  }
  Result<std::unordered_map<std::string, Held>> held = held_cards(db_);
  if (!held) return std::move(held).error();
  Result<const Catalog*> cards = job.get();
  if (!cards) return cards.error();
  const Catalog& catalog = **cards;
  std::size_t reads = 0;
  for (const CatalogCard& card : catalog.cards) {
    auto it = held->find(card.id);
    if (it == held->end() || it->second.key != card.key) ++reads;
  }
  // Reading many cards one transaction at a time is slower than a build on every core.
  if (reads > std::max<std::size_t>(256, catalog.cards.size() / 3)) return false;

  std::int64_t next_row = 1;
  for (const auto& [id, h] : *held) next_row = std::max(next_row, h.row + 1);
  for (std::size_t i = 0; i < catalog.cards.size(); ++i) {
    const CatalogCard& card = catalog.cards[i];
    const auto seq = static_cast<std::int64_t>(i + 1);
    const Place& place = catalog.places[card.place];
    const std::int64_t label = label_of(card, place);
    auto it = held->find(card.id);
    Status s;
    if (it == held->end() || it->second.key != card.key) {
      CardText text = read_card_text(card, root);
      std::int64_t row = next_row;
      if (it == held->end()) {
        s = run_sql(db_, kInsertCard, next_row++, card.id, seq, card.key, card.title, place.titles_json,
                    place.ids_text, label, text.body, text.folded);
      } else {
        it->second.seen = true;
        row = it->second.row;
        s = remove_grams(row);
        if (s) {
          s = run_sql(db_,
                      "UPDATE cards SET seq=?2, key=?3, title=?4, ancestors=?5, ancestor_ids=?6, label=?7, body=?8,"
                      " folded=?9 WHERE row=?1",
                      row, seq, card.key, card.title, place.titles_json, place.ids_text, label, text.body, text.folded);
        }
      }
      if (s) s = add_grams(row, text.searched());
      ++r.read;
    } else {
      Held& h = it->second;
      h.seen = true;
      if (h.seq != seq || h.label != label) {
        s = run_sql(db_, "UPDATE cards SET seq=?2, title=?3, ancestors=?4, ancestor_ids=?5, label=?6 WHERE row=?1",
                    h.row, seq, card.title, place.titles_json, place.ids_text, label);
      }
    }
    if (!s) return std::move(s).error();
  }
  for (const auto& [id, h] : *held) {
    if (h.seen) continue;
    Status s = remove_grams(h.row);
    if (s) s = run_sql(db_, "DELETE FROM cards WHERE row=?1", h.row);
    if (!s) return std::move(s).error();
    ++r.dropped;
  }
  if (Status s = db_.exec("DELETE FROM folders"); !s) return std::move(s).error();
  for (const std::string& id : catalog.folders) {
    if (Status s = run_sql(db_, "INSERT INTO folders(id) VALUES(?1)", id); !s) return std::move(s).error();
  }
  if (Status s = run_sql(db_, "UPDATE meta SET value=?1 WHERE key='stamp'", stamp); !s) return std::move(s).error();
  if (Status s = tx->commit(); !s) return std::move(s).error();
  stamp_ = stamp;
  r.cards = catalog.cards.size();
  return true;
}

Status Index::add_grams(std::int64_t row, std::string_view text) {
  const std::string insert = "INSERT INTO " + shard_name(shard_of(row, shards_)) + ".grams(rowid, text) VALUES(?1, ?2)";
  return run_sql(db_, insert.c_str(), row, text);
}

Status Index::remove_grams(std::int64_t row) {
  Result<sql::Stmt> st = db_.prepare("SELECT coalesce(folded, body) FROM cards WHERE row=?1");
  if (!st) return std::move(st).error();
  st->bind(1, row);
  Result<bool> found = st->step();
  if (!found) return std::move(found).error();
  if (!*found) return {};
  // A contentless index forgets a row only when given the very text it was told.
  const std::string text = st->column_text(0);
  const std::string remove =
      "INSERT INTO " + shard_name(shard_of(row, shards_)) + ".grams(grams, rowid, text) VALUES('delete', ?1, ?2)";
  return run_sql(db_, remove.c_str(), row, text);
}

Result<std::uint64_t> Index::missing(const fs::path& root) {
  if (Status s = check_project(root); !s) return std::move(s).error();
  const std::string stamp = tree_stamp(root).value_or("none");
  std::optional<Index> index = open_existing(root, true);
  if (index && index->stamp_ == stamp) return std::uint64_t{0};
  Result<Catalog> catalog = read_catalog(root);
  if (!catalog) return std::move(catalog).error();
  if (!index) return static_cast<std::uint64_t>(catalog->cards.size());
  Result<std::unordered_map<std::string, Held>> held = held_cards(index->db_);
  if (!held) return static_cast<std::uint64_t>(catalog->cards.size());
  std::uint64_t count = 0;
  for (const CatalogCard& card : catalog->cards) {
    auto it = held->find(card.id);
    if (it == held->end() || it->second.key != card.key) ++count;
    if (it != held->end()) it->second.seen = true;
  }
  for (const auto& [id, h] : *held) count += h.seen ? 0 : 1;
  return count;
}

}  // namespace tessomar_standin::lexical
