// The small fixed operations on the store's tables: preferences, registry, projects-root trash and
// the writing log. Every value is a bound parameter.

#include "common/clock.h"
#include "common/fill.h"
#include "workspace/store.h"

namespace tessomar_workspace {

using tessomar_common::fill;

namespace {

// Holds the single-purpose reads and writes on prefs, the project registry, the trash and the
// writing log. Changes that touch several rows or tables, such as trashing or restoring a project,
// open a transaction and commit only after each statement has succeeded. The registry's
// last_open_ms ties several methods together: upsert_registry always raises it, projects sorts by
// it, and remove_dangling uses it to notice a row that changed since it was read. Some lookups
// report failures, while others fold them into an empty result.
constexpr const char* kSetPref =
    "INSERT INTO prefs(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=?2";

// Bound integers are signed 64-bit, hence the cast.
std::int64_t now_i64() { return static_cast<std::int64_t>(tessomar_common::now_ms()); }

// Expects a query giving root, then a number. It takes the Result itself so callers can pass on a
// failed prepare, which gives an empty list.
std::vector<std::pair<std::string, std::int64_t>> root_pairs(Result<sql::Stmt>& stmt) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  if (!stmt) return out;
  for (;;) {
    Result<bool> row = stmt->step();
    if (!row || !*row) return out;
    if (stmt->column_is_text(0)) out.emplace_back(stmt->column_text(0), stmt->column_int(1));
  }
}

}  // namespace

// Keeps three outcomes apart: an error, no such key (an empty optional) and a value.
// migration_ledger relies on this, since a failed read taken for a missing key would start the
// migration afresh.
Result<std::optional<std::string>> Store::get_pref_checked(std::string_view key) {
  Result<sql::Stmt> stmt = db_.prepare("SELECT value FROM prefs WHERE key=?1");
  if (!stmt) return std::move(stmt).error().wrap(fill("读元数据键失败：{}", key));
  stmt->bind(1, key);
  Result<bool> row = stmt->step();
  if (!row) return std::move(row).error().wrap(fill("读元数据键失败：{}", key));
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt->column_text(0));
}

Status Store::set_pref(std::string_view key, std::string_view value) {
  return commit_own(
      [&]() -> Status {
        Result<sql::Stmt> stmt = db_.prepare(kSetPref);
        if (!stmt) return std::move(stmt).error();
        return stmt->bind(1, key).bind(2, value).run();
      },
      PrefWritten{key, value});
}

// Adds the project or refreshes its title, id and open time; created_ms keeps its first value.
Status Store::upsert_registry(std::string_view root, std::string_view title, std::string_view project_id) {
  std::int64_t now = now_i64();
  if (has_project_id_) {
    // last_open_ms always grows, even if the clock stands still or runs back: with 1000 stored, a
    // clock of 900 gives 1001 and a clock of 5000 gives 5000.
    Result<sql::Stmt> stmt = db_.prepare(
        "INSERT INTO project_registry(root,title,created_ms,last_open_ms,project_id) VALUES(?1,?2,?3,?3,?4)\n"
        "ON CONFLICT(root) DO UPDATE SET title=?2, last_open_ms=MAX(last_open_ms+1, ?3), project_id=?4");
    if (!stmt) return std::move(stmt).error();
    return stmt->bind(1, root).bind(2, title).bind(3, now).bind(4, project_id).run();
  }
  // Used when the project_id column could not be added at open; naming it here would make the
  // statement fail.
  Result<sql::Stmt> stmt = db_.prepare(
      "INSERT INTO project_registry(root,title,created_ms,last_open_ms) VALUES(?1,?2,?3,?3)\n"
      "ON CONFLICT(root) DO UPDATE SET title=?2, last_open_ms=MAX(last_open_ms+1, ?3)");
  if (!stmt) return std::move(stmt).error();
  return stmt->bind(1, root).bind(2, title).bind(3, now).run();
}

Status Store::register_project(std::string_view root, std::string_view title, std::string_view project_id) {
  return commit_own([&] { return upsert_registry(root, title, project_id); }, std::nullopt);
}

// A row already there keeps its title and open time, so this does not count as opening the
// project. A new row starts with an empty title.
Status Store::register_if_missing(std::string_view root) {
  Result<sql::Stmt> stmt = db_.prepare(
      "INSERT INTO project_registry(root,title,created_ms,last_open_ms) VALUES(?1,'',?2,?2)\n"
      "ON CONFLICT(root) DO NOTHING");
  if (!stmt) return std::move(stmt).error();
  return stmt->bind(1, root).bind(2, now_i64()).run();
}

// Takes two spellings of the root and removes either. Matching no row is still success.
Status Store::unregister_project(std::string_view root, std::string_view other_root) {
  Result<sql::Stmt> stmt = db_.prepare("DELETE FROM project_registry WHERE root=?1 OR root=?2");
  if (!stmt) return std::move(stmt).error();
  return stmt->bind(1, root).bind(2, other_root).run();
}

// No row and a failed query both give nullopt; a registered project without a title gives an empty
// string.
std::optional<std::string> Store::registered_title(std::string_view root) {
  Result<sql::Stmt> stmt = db_.prepare("SELECT title FROM project_registry WHERE root=?1");
  if (!stmt) return std::nullopt;
  stmt->bind(1, root);
  Result<bool> row = stmt->step();
  if (!row || !*row) return std::nullopt;
  return stmt->column_text(0);
}

// Most recently opened first, with root settling ties so the order is stable.
std::vector<std::string> Store::projects() {
  std::vector<std::string> out;
  Result<sql::Stmt> stmt = db_.prepare("SELECT root FROM project_registry ORDER BY last_open_ms DESC, root");
  if (!stmt) return out;
  for (;;) {
    Result<bool> row = stmt->step();
    // A failed step drops the rows already read, so callers never get a shortened list.
    if (!row) return {};
    if (!*row) return out;
    if (stmt->column_is_text(0)) out.push_back(stmt->column_text(0));
  }
}

std::vector<std::pair<std::string, std::int64_t>> Store::projects_with_open_ms() {
  Result<sql::Stmt> stmt = db_.prepare("SELECT root, last_open_ms FROM project_registry");
  return root_pairs(stmt);
}

// Finds other roots registered under the same project id, such as a project folder that was moved
// or copied.
std::vector<std::pair<std::string, std::int64_t>> Store::same_id_other_roots(std::string_view project_id,
                                                                             std::string_view root) {
  // Rows without an id hold the empty string, so an empty id would match all of them as if they
  // were one project.
  if (project_id.empty() || !has_project_id_) return {};
  Result<sql::Stmt> stmt =
      db_.prepare("SELECT root, last_open_ms FROM project_registry WHERE project_id=?1 AND root<>?2");
  if (stmt) stmt->bind(1, project_id).bind(2, root);
  return root_pairs(stmt);
}

// Deletes a row only if its open time is still the one the caller read. If a project was read at
// 1000 and registered again since, its row now holds at least 1001 and stays.
Status Store::remove_dangling(const std::vector<std::pair<std::string, std::int64_t>>& rows) {
  Result<sql::Tx> tx = sql::Tx::begin(db_, false);
  if (!tx) return std::move(tx).error();
  for (const auto& [root, open_ms] : rows) {
    Result<sql::Stmt> stmt = db_.prepare("DELETE FROM project_registry WHERE root=?1 AND last_open_ms=?2");
    if (!stmt) return std::move(stmt).error();
    Status st = stmt->bind(1, root).bind(2, open_ms).run();
    if (!st) return st;
  }
  return tx->commit();
}

// Rewrites the registered roots and the projects_dir preference together, so the registry and the
// setting do not point to different places.
Status Store::commit_migration(const std::vector<std::pair<std::string, std::string>>& moves,
                               std::string_view projects_dir) {
  Result<sql::Tx> tx = sql::Tx::begin(db_, false);
  if (!tx) return std::move(tx).error();
  // Order matters because root is the primary key: with A to B and B to C, the second must come
  // first, or A collides with the row still at B.
  for (const auto& [old_root, new_root] : moves) {
    if (old_root == new_root) continue;
    Result<sql::Stmt> stmt = db_.prepare("UPDATE project_registry SET root=?2 WHERE root=?1");
    if (!stmt) return std::move(stmt).error();
    Status st = stmt->bind(1, old_root).bind(2, new_root).run();
    if (!st) return st;
    // An UPDATE that matches nothing is no error in SQLite, so the count is the only sign that
    // old_root was not registered.
    if (db_.changes() == 0)
      return Error::msg(fill("注册表缺失待迁移项目键（疑似键漂移·整体回滚不放行）：{}", old_root));
  }
  Status st = set_pref("projects_dir", projects_dir);
  if (!st) return st;
  return tx->commit();
}

// Moves a project from the registry to the trash table in one step, so it is not lost from both or
// listed in both. A trash_dir already recorded fails the insert and with it the whole change.
Status Store::trash_commit(std::string_view trash_dir, std::string_view orig_root, std::string_view other_root,
                           std::string_view title, std::int64_t deleted_ms) {
  Result<sql::Tx> tx = sql::Tx::begin(db_, false);
  if (!tx) return std::move(tx).error();
  Result<sql::Stmt> del = db_.prepare("DELETE FROM project_registry WHERE root=?1 OR root=?2");
  if (!del) return std::move(del).error();
  Status st = del->bind(1, orig_root).bind(2, other_root).run();
  if (!st) return st;
  Result<sql::Stmt> ins =
      db_.prepare("INSERT INTO project_trash(trash_dir,orig_root,title,deleted_ms) VALUES(?1,?2,?3,?4)");
  if (!ins) return std::move(ins).error();
  st = ins->bind(1, trash_dir).bind(2, orig_root).bind(3, title).bind(4, deleted_ms).run();
  if (!st) return st;
  return tx->commit();
}

Result<std::vector<TrashedProject>> Store::project_trash_list() {
  Result<sql::Stmt> stmt =
      db_.prepare("SELECT trash_dir,title,deleted_ms FROM project_trash ORDER BY deleted_ms DESC");
  if (!stmt) return std::move(stmt).error();
  std::vector<TrashedProject> out;
  for (;;) {
    Result<bool> row = stmt->step();
    if (!row || !*row) return out;
    if (stmt->column_is_text(0) && stmt->column_is_text(1))
      out.push_back({stmt->column_text(0), stmt->column_text(1), stmt->column_int(2)});
  }
}

// The reverse of trash_commit. The project returns through upsert_registry, so it gets a fresh
// open time and sorts as recently opened.
Status Store::restore_commit(std::string_view trash_dir, std::string_view root, std::string_view title,
                             std::string_view project_id) {
  Result<sql::Tx> tx = sql::Tx::begin(db_, false);
  if (!tx) return std::move(tx).error();
  Result<sql::Stmt> del = db_.prepare("DELETE FROM project_trash WHERE trash_dir=?1");
  if (!del) return std::move(del).error();
  Status st = del->bind(1, trash_dir).run();
  if (!st) return st;
  st = upsert_registry(root, title, project_id);
  if (!st) return st;
  return tx->commit();
}

// Adds to the day's total instead of replacing it: 200 and then 50 leave 250, and a negative count
// lowers it.
Status Store::log_words_added(std::string_view day, std::int64_t words) {
  Result<sql::Stmt> stmt = db_.prepare(
      "INSERT INTO writing_log(day,words_added,updated_at) VALUES(?1,?2,?3)\n"
      "ON CONFLICT(day) DO UPDATE SET words_added = words_added + ?2, updated_at = ?3");
  if (!stmt) return std::move(stmt).error();
  return stmt->bind(1, day).bind(2, words).bind(3, now_i64()).run();
}

// A day without a row counts as 0 words; only a database failure is an error.
Result<std::int64_t> Store::words_on(std::string_view day) {
  Result<sql::Stmt> stmt = db_.prepare("SELECT words_added FROM writing_log WHERE day=?1");
  if (!stmt) return std::move(stmt).error();
  stmt->bind(1, day);
  Result<bool> row = stmt->step();
  if (!row) return std::move(row).error();
  if (!*row) return std::int64_t{0};
  return stmt->column_int(0);
}

}  // namespace tessomar_workspace
