/*
 * Wraps SQLite connections, statements and transactions so that destructors release them and
 * failures come back as values. A Db owns its connection and the cached statements; a Stmt borrows
 * one, is bound, stepped, and read while a row is ready. A Tx points at its Db, which must
 * therefore stay in place until the transaction ends.
 */
#include "workspace/sqlite.h"

#include <utility>

namespace tessomar_workspace::sql {

Error error_of(sqlite3* db) {
  return Error::msg(db ? sqlite3_errmsg(db) : "out of memory");
}

// The moved-from object is left without a statement, so its destructor cannot reset the one now in
// use here.
Stmt::Stmt(Stmt&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bind_status_(other.bind_status_) {}

Stmt::~Stmt() {
  if (!stmt_) return;
  // The cache keeps the statement, so it is reset, not finalised. Clearing the bindings keeps this
  // borrower's values out of the next use.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Stmt& Stmt::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the step. Only the
  // first bind error is kept.
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
          SQLITE_OK &&
      bind_status_)
    bind_status_ = error_of(db_);
  return *this;
}

Stmt& Stmt::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK && bind_status_) bind_status_ = error_of(db_);
  return *this;
}

Result<bool> Stmt::step() {
  // Bind errors surface here, which lets calls to bind be chained unchecked.
  if (!bind_status_) return bind_status_.error();
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return error_of(db_);
}

Status Stmt::run() {
  for (;;) {
    Result<bool> r = step();
    if (!r) return std::move(r).error();
    if (!*r) return {};
  }
}

bool Stmt::column_is_text(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_TEXT; }

bool Stmt::column_is_integer(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_INTEGER; }

std::string Stmt::column_text(int col) const { return std::string(column_view(col)); }

std::string_view Stmt::column_view(int col) const {
  // The text call must precede the byte count, as it may convert the value: integer 42 becomes
  // "42", 2 bytes. Check the column's type before reading it as text.
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string_view();
}

std::int64_t Stmt::column_int(int col) const { return sqlite3_column_int64(stmt_, col); }

bool Stmt::column_is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Db::Db(Db&& other) noexcept : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Db::~Db() { close(); }

void Db::close() {
  // Statements go first; sqlite3_close_v2 would otherwise keep the connection alive until they
  // were finalised.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<Stmt> Db::prepare(const char* sql) {
  auto it = cache_.find(std::string_view(sql));
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return error_of(db_);
    }
    // Only a successfully prepared statement is cached, so a failed text is compiled again on the
    // next call.
    it = cache_.emplace(sql, stmt).first;
  }
  return Stmt(db_, it->second);
}

Status Db::exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return {};
  Error err = Error::msg(msg ? msg : sqlite3_errmsg(db_));
  sqlite3_free(msg);
  return err;
}

std::int64_t Db::changes() const { return sqlite3_changes64(db_); }

Result<Tx> Tx::begin(Db& db, bool immediate) {
  Status st = db.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  if (!st) return std::move(st).error();
  return Tx(db);
}

Tx::Tx(Tx&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Tx::~Tx() {
  if (db_) (void)db_->exec("ROLLBACK");
}

Status Tx::commit() {
  Status st = db_->exec("COMMIT");
  if (st) db_ = nullptr;
  return st;
}

// The pointer is cleared first, so the destructor sends no second ROLLBACK even if this one fails.
// Call it only while the transaction is open.
Status Tx::rollback() { return std::exchange(db_, nullptr)->exec("ROLLBACK"); }

}  // namespace tessomar_workspace::sql
