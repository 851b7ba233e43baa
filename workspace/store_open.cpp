// Opening the per-profile store: integrity probe, connection set-up, schema and additive upgrades.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <tuple>

#include "common/fd.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/notice.h"
#include "common/utf8.h"
#include "workspace/store.h"

namespace tessomar_workspace {

using tessomar_common::fill;

namespace {

// There is no schema version: every open runs this whole idempotent batch and then probes for the
// columns later versions added.
//
// Chat history is the author's own record of work, like writing_log: what was asked and when belongs
// to the writing trail and is not a cache, so it lives here and not in the project's .tessomar/index/
// folder, which cloud backup leaves out.
// chat_turn.said is not the answer: it holds the opening statistics sentence of the retrieval. The
// cloud answer and its citations go into answer and cites_json; kept in one column, reopening an old
// chat would show that sentence as if the AI had said it.
// Within one chat seq must be unique, but that index is created apart (older databases may hold
// duplicates and must still open).
// preference.pending non-empty means received but not to be used yet; the value is the reason shown
// to the author. Migration keeps data even beyond limits, but content that fails its checks must not
// pose as a working preference.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS project_registry (
  root TEXT PRIMARY KEY,
  title TEXT NOT NULL DEFAULT '',
  created_ms INTEGER NOT NULL DEFAULT 0,
  last_open_ms INTEGER NOT NULL DEFAULT 0,
  project_id TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS prefs (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS writing_log (
  day TEXT PRIMARY KEY,
  words_added INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS project_trash (
  trash_dir TEXT PRIMARY KEY,
  orig_root TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  deleted_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS lexicon (
  word TEXT PRIMARY KEY,
  note TEXT NOT NULL DEFAULT '',
  created_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS chat_session (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL DEFAULT '',
  scope TEXT NOT NULL DEFAULT '',
  created_ms INTEGER NOT NULL DEFAULT 0,
  updated_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS chat_turn (
  id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  seq INTEGER NOT NULL DEFAULT 0,
  ask TEXT NOT NULL DEFAULT '',
  said TEXT NOT NULL DEFAULT '',
  hits_json TEXT NOT NULL DEFAULT '[]',
  created_ms INTEGER NOT NULL DEFAULT 0,
  answer TEXT NOT NULL DEFAULT '',
  cites_json TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX IF NOT EXISTS idx_chat_turn_session ON chat_turn(session_id, seq);
CREATE TABLE IF NOT EXISTS custom_styles (
  key TEXT PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  preamble TEXT NOT NULL DEFAULT '',
  created_ms INTEGER NOT NULL DEFAULT 0,
  updated_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS preference (
  kind TEXT NOT NULL,
  scope_work TEXT NOT NULL DEFAULT '',
  slug TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  targets TEXT NOT NULL DEFAULT '',
  origin TEXT NOT NULL DEFAULT 'user',
  content TEXT NOT NULL DEFAULT '',
  why TEXT NOT NULL DEFAULT '',
  created_ms INTEGER NOT NULL DEFAULT 0,
  updated_ms INTEGER NOT NULL DEFAULT 0,
  pending TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (kind, scope_work, slug)
);
)sql";

// Canonical paths of the databases opened in this process; only the first open of each posts the
// start-up hints.
bool note_opened(const fs::path& path) {
  static std::mutex mu;
  static std::set<std::string> seen;
  std::lock_guard lock(mu);
  return seen.insert(tessomar_common::canon_path(path).string()).second;
}

// Versions of files whose integrity this process has already seen pass. The store is opened
// afresh for many single reads, and a full page check on each would cost more than the read. A
// version is the file (device and inode) with its size and its modification and change times: an
// inode freed and given to another file, or a file written since, by this process or another, is
// checked again.
class CheckedFiles {
 public:
  bool contains(const struct stat& st) {
    std::lock_guard lock(mu_);
    return good_.count(version(st)) > 0;
  }
  void add(const struct stat& st) {
    std::lock_guard lock(mu_);
    good_.insert(version(st));
  }

 private:
  using Version = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
  static std::int64_t ns(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
  }
  static Version version(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
  }

  std::mutex mu_;
  std::set<Version> good_;
};

CheckedFiles& checked_files() {
  static CheckedFiles files;
  return files;
}

// The store holds chat turns, the writing log and the projects' paths and titles: it is made for
// the user alone (0600) before SQLite opens it, and SQLite gives its -wal and -shm files the
// store's mode. A store made readable to others before is made private when opened.
void keep_private(const fs::path& path, bool existed) {
  if (!existed) {
    tessomar_common::Fd made(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return;
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path file = path;
    file += suffix;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
      (void)::chmod(file.c_str(), st.st_mode & 0700);
  }
}

}  // namespace

bool has_column(sql::Db& db, std::string_view table, std::string_view column) {
  Result<sql::Stmt> stmt = db.prepare("SELECT name FROM pragma_table_info(?1)");
  if (!stmt) return false;
  stmt->bind(1, table);
  for (;;) {
    Result<bool> row = stmt->step();
    if (!row || !*row) return false;
    if (stmt->column_is_text(0) && stmt->column_text(0) == column) return true;
  }
}

Result<Store> Store::open(const fs::path& given) {
  std::error_code ec;
  // An absolute path never starts with "file:", so SQLite cannot read it as a URI with options,
  // whatever the data root says.
  fs::path path = fs::absolute(given, ec);
  if (ec) path = given;
  struct stat st {};
  bool existed = ::stat(path.c_str(), &st) == 0;
  (void)tessomar_common::make_private_dirs(path.parent_path());
  keep_private(path, existed);

  std::string shown = tessomar_common::utf8::lossy(path.string());
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  sql::Db db(raw);
  if (rc != SQLITE_OK) return sql::error_of(raw).wrap(fill("打开元数据库失败：{}", shown));
  if (sqlite3_busy_timeout(raw, 10'000) != SQLITE_OK) return sql::error_of(raw);

  if (existed && !checked_files().contains(st)) {
    Result<sql::Stmt> probe = db.prepare("PRAGMA quick_check");
    if (!probe) return std::move(probe).error().wrap("元数据库完整性探针失败");
    Result<bool> row = probe->step();
    if (!row) return std::move(row).error().wrap("元数据库完整性探针失败");
    if (!*row || probe->column_text(0) != "ok") return Error::msg(fill("元数据库损坏（未自动重建以防覆盖）：{}", shown));
    checked_files().add(st);
  }

  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", kSchema}) {
    Status s = db.exec(pragma);
    if (!s) return std::move(s).error();
  }
  (void)db.exec("CREATE UNIQUE INDEX IF NOT EXISTS uq_chat_turn_seq ON chat_turn(session_id, seq)");

  Store store(std::move(db));
  store.file_ = path;
  sql::Db& d = store.db_;
  if (!has_column(d, "project_registry", "project_id")) {
    (void)d.exec("ALTER TABLE project_registry ADD COLUMN project_id TEXT NOT NULL DEFAULT ''");
    store.has_project_id_ = has_column(d, "project_registry", "project_id");
    if (!store.has_project_id_)
      tessomar_common::notice::post(
          "提示：项目注册表缺 project_id 列且补列未成功——本次运行按路径去重（功能不受影响·下次启动重试）。");
  }
  if (!has_column(d, "chat_turn", "answer") || !has_column(d, "chat_turn", "cites_json")) {
    (void)d.exec("ALTER TABLE chat_turn ADD COLUMN answer TEXT NOT NULL DEFAULT ''");
    (void)d.exec("ALTER TABLE chat_turn ADD COLUMN cites_json TEXT NOT NULL DEFAULT '[]'");
    store.has_chat_answer_ = has_column(d, "chat_turn", "answer") && has_column(d, "chat_turn", "cites_json");
  }
  store.first_open_ = note_opened(path);
  // A failed migration never fails the open: the older tables stay untouched and the next open
  // tries again.
  Status migrated = store.migrate_preferences();
  store.post_open_hints(migrated);
  return store;
}

}  // namespace tessomar_workspace
