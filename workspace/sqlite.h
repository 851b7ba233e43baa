#pragma once
// A small RAII layer over the SQLite C API. Values always travel as bound parameters; SQL text is
// only ever a constant of the caller. A connection is used by one thread at a time.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tessomar_workspace::sql {

using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;

// The connection's last error as an author-facing error value (SQLite's own text).
Error error_of(sqlite3* db);

// One prepared statement borrowed from a connection's cache; reset and unbound when it goes.
// The cache holds one statement per SQL text, so the same text must not be borrowed twice at once.
class Stmt {
 public:
  Stmt(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Stmt(Stmt&& other) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  // Parameters are numbered from 1, as ?1, ?2, ... in the SQL text.
  Stmt& bind(int index, std::string_view text);
  Stmt& bind(int index, std::int64_t value);

  // One step: true while a row is ready, false when done; an error when the step failed.
  Result<bool> step();
  // Runs the statement to its end, ignoring rows.
  Status run();

  bool column_is_text(int col) const;
  bool column_is_integer(int col) const;
  std::string column_text(int col) const;
  // The column's text without a copy, valid until the next step, reset or column call.
  std::string_view column_view(int col) const;
  std::int64_t column_int(int col) const;
  bool column_is_null(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  Status bind_status_;
};

// An open connection with its cache of prepared statements; closing finalises them.
class Db {
 public:
  Db() = default;
  explicit Db(sqlite3* db) : db_(db) {}
  Db(Db&& other) noexcept;
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  sqlite3* handle() const { return db_; }
  // A statement from the cache (prepared on first use).
  Result<Stmt> prepare(const char* sql);
  // Runs SQL text that takes no parameters (one or more statements).
  Status exec(const char* sql);
  // Rows changed by the last statement.
  std::int64_t changes() const;

 private:
  void close();
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> cache_;
};

// A write transaction that rolls back when it goes without a successful commit.
class Tx {
 public:
  // Starts it with "BEGIN DEFERRED" or "BEGIN IMMEDIATE".
  static Result<Tx> begin(Db& db, bool immediate);
  Tx(Tx&& other) noexcept;
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  Tx& operator=(Tx&&) = delete;
  ~Tx();
  // Ends it for good; a failed COMMIT leaves it open, so it can still be rolled back.
  Status commit();
  // Rolls back now and reports how that went (dropping it rolls back without a report).
  Status rollback();

 private:
  explicit Tx(Db& db) : db_(&db) {}
  Db* db_;
};

}  // namespace tessomar_workspace::sql
