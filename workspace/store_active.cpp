// The active profile's store and the free operations that open it for one call.

#include <sys/stat.h>

#include <cerrno>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

#include "common/clock.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/notice.h"
#include "common/utf8.h"
#include "project/setup.h"
#include "workspace/legacy.h"
#include "workspace/location.h"
#include "workspace/profile.h"
#include "workspace/store.h"

namespace tessomar_workspace {

namespace {

constexpr const char* kStoreFileName = "tessomar.sqlite";

}  // namespace

Result<fs::path> active_store_file_at(const fs::path& data_root) {
  Result<fs::path> dir = profile::profile_dir_at(data_root);
  if (!dir) return std::move(dir).error();
  return *dir / kStoreFileName;
}

Result<Store> open_active_at(const fs::path& data_root) {
  Result<fs::path> file = active_store_file_at(data_root);
  if (!file) return std::move(file).error();
  Result<Store> store = Store::open(*file);
  if (!store) return store;
  Result<std::string> name = profile::current_at(data_root);
  if (name && *name == "default") {
    // An unreadable legacy entry must not lock the author out of every preference and the whole
    // library: the store opens all the same and the import, which wrote no marker, runs again at
    // the next open.
    Status imported = legacy::import_legacy_into(data_root, *store);
    if (!imported && store->first_open())
      tessomar_common::notice::post(tessomar_common::fill("提示：{}", imported.error().to_string()));
  }
  return store;
}

namespace {

// The store file as an SQLite URI that opens it immutable: every byte of the path outside the
// unreserved set is percent-encoded, so no part of the data root can be read as a URI option.
std::string immutable_uri(const fs::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : file.string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri + "?immutable=1";
}

// The store file opened read-only and immutable; none when even that fails.
std::optional<sql::Db> open_untouched(const fs::path& store_file) {
  std::error_code ec;
  const fs::path file = fs::absolute(store_file, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(immutable_uri(file).c_str(), &raw,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  sql::Db db(raw);
  if (rc != SQLITE_OK) return std::nullopt;
  return db;
}

// Whether the file is a store the integrity probe refuses: no database at all, or one whose pages
// fail the check. A store another process holds busy is not damaged: the immutable read takes no lock.
bool damaged(const fs::path& store_file) {
  std::optional<sql::Db> db = open_untouched(store_file);
  if (!db) return false;
  Result<sql::Stmt> probe = db->prepare("PRAGMA quick_check");
  if (!probe) return true;
  Result<bool> row = probe->step();
  return !row || !*row || probe->column_text(0) != "ok";
}

// The rows of one two-column query a damaged store still gives, up to the first that fails.
std::vector<std::pair<std::string, std::string>> rows_left(sql::Db& db, const char* query) {
  std::vector<std::pair<std::string, std::string>> rows;
  Result<sql::Stmt> stmt = db.prepare(query);
  if (!stmt) return rows;
  for (;;) {
    Result<bool> row = stmt->step();
    if (!row || !*row) break;
    rows.emplace_back(stmt->column_text(0), stmt->column_text(1));
  }
  return rows;
}

}  // namespace

std::optional<std::string> pref_get_untouched(const fs::path& store_file, std::string_view key) {
  std::optional<sql::Db> db = open_untouched(store_file);
  if (!db) return std::nullopt;
  Result<sql::Stmt> stmt = db->prepare("SELECT value FROM prefs WHERE key=?1");
  if (!stmt) return std::nullopt;
  stmt->bind(1, key);
  Result<bool> row = stmt->step();
  if (!row || !*row) return std::nullopt;
  return stmt->column_text(0);
}

Result<StoreSetAside> set_aside_damaged_store_at(const fs::path& data_root) {
  Result<fs::path> file = active_store_file_at(data_root);
  if (!file) return std::move(file).error();
  if (!damaged(*file)) return Error::msg(fill("元数据库没有损坏，不移开：{}", file->string()), tessomar_common::ErrorKind::invalid);
  std::vector<std::pair<std::string, std::string>> prefs, roots;
  if (std::optional<sql::Db> old = open_untouched(*file)) {
    prefs = rows_left(*old, "SELECT key, value FROM prefs");
    roots = rows_left(*old, "SELECT root, title FROM project_registry");
  }
  // Two set asides within one second get names of their own; nothing is ever renamed over.
  const std::string stamp = tessomar_common::local_stamp();
  fs::path aside;
  Status moved = Error::sys(EEXIST);
  for (int n = 1; n <= 100 && !moved && moved.error().errnum() == EEXIST; ++n) {
    aside = *file;
    aside += ".damaged-" + stamp + (n == 1 ? std::string() : "-" + std::to_string(n));
    moved = tessomar_common::rename_no_clobber(*file, aside);
  }
  if (!moved) return std::move(moved).error().wrap(fill("损坏的元数据库没能移开：{}", file->string()));
  // Its log goes with it: a new store would replay the old one's pages.
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path from = *file, to = aside;
    from += suffix;
    to += suffix;
    struct stat st {};
    if (::lstat(from.c_str(), &st) == 0) (void)tessomar_common::rename_no_clobber(from, to);
  }
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error();
  for (const auto& [key, value] : prefs) (void)store->set_pref(key, value);
  for (const auto& [root, title] : roots) (void)store->register_if_missing(root);
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(location::projects_dir_at(data_root), ec)) {
    if (!entry.is_directory(ec) || !tessomar_project::setup::is_project_dir(entry.path())) continue;
    const fs::path canonical = fs::canonical(entry.path(), ec);
    (void)store->register_if_missing(tessomar_common::utf8::lossy((ec ? entry.path() : canonical).string()));
  }
  return StoreSetAside{aside, store->projects().size()};
}

std::optional<std::string> pref_get_if_present(std::string_view key) {
  const fs::path data_root = tessomar_common::root();
  Result<std::string> name = profile::current_at(data_root);
  Result<fs::path> profiles = profile::profiles_root_checked(data_root);
  if (!name || !profiles) return std::nullopt;
  return pref_get_untouched(*profiles / *name / kStoreFileName, key);
}

namespace {

std::atomic<std::uint64_t> pref_writes{0};

// What a store file and its write-ahead log look like from outside: any commit, by this process or
// another, or a file put in its place, changes one of these.
struct FileStamp {
  struct One {
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const One&) const = default;
  };
  One store, log;
  bool operator==(const FileStamp&) const = default;
};

FileStamp::One stamp_of(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

FileStamp stamp_of_store(const fs::path& file) {
  fs::path log = file;
  log += "-wal";
  FileStamp stamp{stamp_of(file), stamp_of(log)};
  // SQLite run as root hands the log to the store's owner each time a connection opens it, and that
  // change of owner to the same owner moves its ctime; a commit writes the log, moving its mtime too.
  stamp.log.ctime_ns = 0;
  return stamp;
}

// The views read a few preferences on every render pass; opening the store for each read cost
// about a millisecond. Values read from one store stay good while the files look the same as when
// they were read and no preference was written through this process's stores since, but for the
// commits of this process that were seen to be the only change (Store::commit_own).
struct PrefMemo {
  std::mutex mutex;
  fs::path file;
  FileStamp stamp;
  std::uint64_t writes = 0;
  std::map<std::string, std::optional<std::string>, std::less<>> values;
  // A connection kept open on `file` (see held_open).
  sql::Db held;
};

// While a connection of this process stays open on the store, closing a Store is never the last
// close, which moves the log into the file and deletes it: that looks like another process's
// commit, and would throw away what our own commits kept. SQLite keeps the file shared from a
// connection's first read on.
sql::Db held_open(const fs::path& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sql::Db db(raw);
  if (rc != SQLITE_OK || !db.exec("PRAGMA schema_version")) return {};
  return db;
}

PrefMemo& pref_memo() {
  static PrefMemo memo;
  return memo;
}

// Forgets what pref_get remembered: a preference written in a commit that is not watched.
void note_pref_written() { pref_writes.fetch_add(1, std::memory_order_acq_rel); }

std::optional<std::int64_t> data_version(sql::Db& db) {
  Result<sql::Stmt> stmt = db.prepare("PRAGMA data_version");
  if (!stmt) return std::nullopt;
  Result<bool> row = stmt->step();
  if (!row || !*row) return std::nullopt;
  return stmt->column_int(0);
}

}  // namespace

// Each open of a project writes the store twice (its registration and the last project), and the
// window reads its preferences right after: were our own commits to throw the remembered values
// away, the first pass of the opened project would open the store again for each of them.
Status Store::commit_own(const std::function<Status()>& write, std::optional<PrefWritten> pref) {
  // Inside a caller's transaction the commit is the caller's; it is not watched here.
  if (sqlite3_get_autocommit(db_.handle()) == 0) {
    Status done = write();
    if (pref) note_pref_written();
    return done;
  }
  Result<sql::Tx> tx = sql::Tx::begin(db_, true);
  if (!tx) return std::move(tx).error();
  // Holding the write lock, no other connection commits until ours is done; the data version seen
  // after our commit tells whether one committed between it and the stamp taken after it.
  const std::optional<std::int64_t> version_before = data_version(db_);
  const FileStamp before = stamp_of_store(file_);
  const std::uint64_t writes_before = pref_writes.load(std::memory_order_acquire);
  Status done = write();
  if (done) done = tx->commit();
  if (!done) {
    if (pref) note_pref_written();
    return done;
  }
  const FileStamp after = stamp_of_store(file_);
  const std::optional<std::int64_t> version_after = data_version(db_);
  PrefMemo& memo = pref_memo();
  std::lock_guard lock(memo.mutex);
  const std::uint64_t writes = pref ? pref_writes.fetch_add(1, std::memory_order_acq_rel) : pref_writes.load();
  const bool only_ours = version_before && version_before == version_after && writes == writes_before;
  if (only_ours && memo.file == file_ && memo.stamp == before && memo.writes == writes_before) {
    memo.stamp = after;
    memo.writes = pref ? writes + 1 : writes;
    if (pref) memo.values.insert_or_assign(std::string(pref->key), std::string(pref->value));
  }
  return done;
}

std::optional<std::string> pref_get(std::string_view key) {
  const fs::path data_root = tessomar_common::root();
  Result<fs::path> file = active_store_file_at(data_root);
  if (!file) return std::nullopt;
  // Keyed the way Store::open names its file, so our own commits find the values they keep.
  std::error_code ec;
  *file = fs::absolute(*file, ec);
  // Taken before the read, so a write that races with it makes the next read miss.
  const std::uint64_t writes = pref_writes.load(std::memory_order_acquire);
  const FileStamp stamp = stamp_of_store(*file);
  PrefMemo& memo = pref_memo();
  {
    std::lock_guard lock(memo.mutex);
    if (memo.file == *file && memo.stamp == stamp && memo.writes == writes) {
      if (auto it = memo.values.find(key); it != memo.values.end()) return it->second;
    }
  }
  Result<Store> store = open_active_at(data_root);
  if (!store) return pref_get_untouched(*file, key);
  Result<std::optional<std::string>> value = store->get_pref_checked(key);
  if (!value) return std::nullopt;
  std::lock_guard lock(memo.mutex);
  if (memo.file != *file || memo.stamp != stamp || memo.writes != writes) {
    memo.values.clear();
    if (memo.file != *file || memo.stamp.store.inode != stamp.store.inode || memo.held.handle() == nullptr) {
      memo.held = held_open(*file);
    }
    memo.file = *file;
    memo.stamp = stamp;
    memo.writes = writes;
  }
  memo.values.insert_or_assign(std::string(key), *value);
  return *value;
}

Status pref_set(std::string_view key, std::string_view value) {
  Result<Store> store = open_active_at(tessomar_common::root());
  if (!store) return std::move(store).error();
  return store->set_pref(key, value);
}

fs::path default_export_dir(const fs::path& desktop) {
  std::error_code ec;
  if (!desktop.empty() && fs::is_directory(desktop, ec)) return desktop;
  const char* home = std::getenv("HOME");
  if (!home) return ".";
  return fs::path(home);
}

fs::path export_dir(const fs::path& desktop) {
  std::optional<std::string> value = pref_get("export_dir");
  if (value && !value->empty()) return fs::path(*value);
  return default_export_dir(desktop);
}

Status set_export_dir(const std::optional<fs::path>& folder) {
  return pref_set("export_dir", folder ? tessomar_common::utf8::lossy(folder->string()) : std::string());
}

namespace writing_log {

Status log_words_added(std::string_view day, std::int64_t words) {
  Result<Store> store = open_active_at(tessomar_common::root());
  if (!store) return std::move(store).error();
  return store->log_words_added(day, words);
}

Result<std::int64_t> words_on(std::string_view day) {
  Result<Store> store = open_active_at(tessomar_common::root());
  if (!store) return std::move(store).error();
  return store->words_on(day);
}

}  // namespace writing_log

}  // namespace tessomar_workspace
