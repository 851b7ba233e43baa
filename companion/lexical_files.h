#pragma once
// Internal to the lexical index (lexical_index.h): its files and tables, and the text of one card
// as the index stores it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "companion/index_catalog.h"
#include "workspace/sqlite.h"

namespace tessomar_standin::lexical {

inline constexpr const char* kLayout = "3";
inline constexpr const char* kCardsFile = "cards.sqlite";

inline constexpr const char* kCardsSchema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE cards(row INTEGER PRIMARY KEY, card_id TEXT NOT NULL UNIQUE, seq INTEGER NOT NULL,"
    " key TEXT NOT NULL, title TEXT NOT NULL, ancestors TEXT NOT NULL, ancestor_ids TEXT NOT NULL, label INTEGER NOT NULL,"
    " body TEXT NOT NULL, folded TEXT);"
    "CREATE INDEX cards_by_seq ON cards(seq);"
    // What an update compares, readable without the pages of the texts.
    "CREATE INDEX cards_held ON cards(card_id, key, seq, label);"
    "CREATE TABLE folders(id TEXT PRIMARY KEY) WITHOUT ROWID;";

inline constexpr const char* kInsertCard =
    "INSERT INTO cards(row, card_id, seq, key, title, ancestors, ancestor_ids, label, body, folded)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

inline constexpr const char* kShardSchema =
    "CREATE VIRTUAL TABLE grams USING fts5(text, tokenize='trigram case_sensitive 1', detail=none,"
    " columnsize=0, content='');"
    "CREATE TABLE build(id TEXT NOT NULL);";

// `trigram-<k>.sqlite`.
std::string shard_file(int k);
// The schema name shard `k` is attached under: "s<k>" (never outside input).
std::string shard_name(int k);
// The shard of a row.
inline int shard_of(std::int64_t row, int shards) { return static_cast<int>(row % shards); }

namespace detail {
inline void bind_one(tessomar_workspace::sql::Stmt& st, int i, std::string_view v) { st.bind(i, v); }
inline void bind_one(tessomar_workspace::sql::Stmt& st, int i, const std::string& v) { st.bind(i, v); }
inline void bind_one(tessomar_workspace::sql::Stmt& st, int i, std::int64_t v) { st.bind(i, v); }
inline void bind_one(tessomar_workspace::sql::Stmt& st, int i, const std::optional<std::string>& v) {
  if (v) st.bind(i, *v);
}
}  // namespace detail

// Runs one cached statement with its parameters bound in order (?1, ?2, ...); an empty optional
// leaves its parameter NULL.
template <class... Args>
tessomar_common::Status run_sql(tessomar_workspace::sql::Db& db, const char* text, const Args&... args) {
  tessomar_common::Result<tessomar_workspace::sql::Stmt> st = db.prepare(text);
  if (!st) return std::move(st).error();
  int i = 0;
  (detail::bind_one(*st, ++i, args), ...);
  return st->run();
}

// Opens a database file with `flags` (SQLITE_OPEN_*), waiting up to 10 s for other processes' locks.
tessomar_common::Result<tessomar_workspace::sql::Db> open_db(const fs::path& path, int flags);

// A digest of what a hit shows of the card besides its text (title, folder titles and ids), so
// that an update compares one number instead of loading three texts per card.
std::int64_t label_of(const CatalogCard& card, const Place& place);

struct CardText {
  std::string body;                   // the decoded text; empty when the card cannot be read
  std::optional<std::string> folded;  // its folded form, when that differs
  std::string_view searched() const { return folded ? std::string_view(*folded) : std::string_view(body); }
};
CardText read_card_text(const CatalogCard& card, const fs::path& root);

}  // namespace tessomar_standin::lexical
