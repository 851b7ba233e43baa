#pragma once
// The per-profile store: one SQLite database per profile holding the project registry, the
// key/value preferences, the projects-root trash rows, the daily writing log, chat history and
// preference assets. The application and the companion program read and write the same file at the
// same time; WAL journalling and a 10 s busy timeout let them take turns.
//
// Nothing keeps a store open: every operation opens it, works and drops it. A Store is used by one
// thread for one operation and never shared. A damaged database is reported, never rebuilt.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"
#include "workspace/preferences_migrate.h"
#include "workspace/sqlite.h"

namespace tessomar_workspace {

namespace fs = std::filesystem;
using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;

// One row of the projects-root trash (its original root stays in the table only).
struct TrashedProject {
  std::string trash_dir;
  std::string title;
  std::int64_t deleted_ms = 0;
};

// An older style of custom_styles waiting to be moved into the preference table.
struct StyleRow {
  std::string key;
  std::string name;
  std::string preamble;
  std::int64_t created_ms = 0;
  std::int64_t updated_ms = 0;
  std::string digest;  // of [name, preamble]
};
// The older word list (all rows of lexicon) as one text, waiting to become a reference asset.
struct WordList {
  std::string text;
  std::string digest;  // of [word 1, note 1, word 2, note 2, ...]
};
using PendingItem = std::variant<StyleRow, WordList>;

// What putting one preference row found.
enum class PutResult { inserted, identical, different };

// A preference that needs the author's attention: (kind, slug, reason).
struct PreferenceTodo {
  std::string kind;
  std::string slug;
  std::string reason;
};

class Store {
 public:
  // Opens (creating when missing, with its folders) the database at `path`: checks an existing
  // file with "PRAGMA quick_check" and refuses a damaged one without touching it, sets WAL and
  // synchronous=NORMAL, creates the schema and adds the columns newer versions use.
  // Errors: "打开元数据库失败：{path}", "元数据库完整性探针失败", "元数据库损坏（未自动重建以防覆盖）：{path}",
  // or SQLite's own text.
  static Result<Store> open(const fs::path& path);

  Store(Store&&) = default;
  Store& operator=(Store&&) = default;

  bool has_project_id() const { return has_project_id_; }
  bool has_chat_answer() const { return has_chat_answer_; }
  // Whether this was the first open of this database file in this process.
  bool first_open() const { return first_open_; }
  sql::Db& db() { return db_; }

  // Migration of older preference assets (run by open; exposed for the start-up hints and tests).
  // The ledger: "迁移账读不出来（…）——本次不迁，以免把你删掉的偏好灌回来" when unreadable,
  // "迁移账里「…」记了两遍——本次不迁，先修它" when a key repeats.
  Result<std::vector<preferences_migrate::LedgerEntry>> migration_ledger();
  // The older styles in created_ms order, then the word list, each unless the ledger holds its key
  // with the same digest in a state other than blocked.
  Result<std::vector<PendingItem>> pending_items();
  // Inserts the row unless (kind, scope, slug) is taken; then tells whether the taken row is the
  // same (times aside). A failed comparison counts as different, so nothing is lost.
  Result<PutResult> try_put(const preferences::Preference& p, std::uint64_t created_ms);
  // Puts the row under its slug or, when a different row holds it, as a disabled copy under
  // slug-2 ... slug-9; gives the rows inserted (0 or 1) and the ledger entry.
  Result<std::pair<int, preferences_migrate::LedgerEntry>> put_one(const preferences::Preference& p,
                                                            std::uint64_t created_ms, std::string_view key,
                                                            std::string_view digest, std::string_view label);
  // The non-empty notes of the ledger, in ledger order.
  Result<std::vector<std::string>> migration_leftovers();
  // Disabled preferences, then ledger entries not migrated that carry a note (kind "(未入库)").
  Result<std::vector<PreferenceTodo>> preference_todos();

  // Preferences. get_pref_checked: none when the key has no row; "读元数据键失败：{key}" otherwise.
  Result<std::optional<std::string>> get_pref_checked(std::string_view key);
  Status set_pref(std::string_view key, std::string_view value);

  // Registry. register_project inserts the root or, for a known root, takes the new title (and
  // id) and moves last_open_ms strictly forward.
  Status register_project(std::string_view root, std::string_view title, std::string_view project_id);
  // Inserts the root with an empty title only when it is not registered yet; a known row is left
  // exactly as it is.
  Status register_if_missing(std::string_view root);
  std::optional<std::string> registered_title(std::string_view root);
  // Drops the registrations under `root` and under `other_root` (the same folder written another way).
  Status unregister_project(std::string_view root, std::string_view other_root);
  // Most recently opened first, ties by root text; failures give an empty list.
  std::vector<std::string> projects();
  std::vector<std::pair<std::string, std::int64_t>> projects_with_open_ms();
  std::vector<std::pair<std::string, std::int64_t>> same_id_other_roots(std::string_view project_id,
                                                                        std::string_view root);
  // Deletes each (root, last_open_ms) row only while last_open_ms is unchanged; all or nothing.
  Status remove_dangling(const std::vector<std::pair<std::string, std::int64_t>>& rows);
  // Renames registry keys (old, new) and sets projects_dir, all or nothing; an old root missing
  // from the registry aborts the whole commit.
  Status commit_migration(const std::vector<std::pair<std::string, std::string>>& moves,
                          std::string_view projects_dir);

  // Projects-root trash.
  Status trash_commit(std::string_view trash_dir, std::string_view orig_root, std::string_view other_root,
                      std::string_view title, std::int64_t deleted_ms);
  Result<std::vector<TrashedProject>> project_trash_list();
  Status restore_commit(std::string_view trash_dir, std::string_view root, std::string_view title,
                        std::string_view project_id);

  // Writing log: adds `words` to the day's row (creating it); the day key is the caller's.
  Status log_words_added(std::string_view day, std::int64_t words);
  // The day's words, 0 when the day has no row; an error when the log cannot be read.
  Result<std::int64_t> words_on(std::string_view day);

 private:
  explicit Store(sql::Db db) : db_(std::move(db)) {}
  Status migrate_preferences();
  Status migrate_items(std::uint64_t now);
  // The start-up hints of the first open in this process, handed to the notes of common/notice.h.
  void post_open_hints(const Status& migration);
  Status upsert_registry(std::string_view root, std::string_view title, std::string_view project_id);
  // The preference a commit sets.
  struct PrefWritten {
    std::string_view key;
    std::string_view value;
  };
  // Runs `write` as one commit of its own and keeps the remembered preference reads good across it
  // when nothing else changed the store meanwhile, with `pref` taken as written.
  Status commit_own(const std::function<Status()>& write, std::optional<PrefWritten> pref);

  sql::Db db_;
  // The database file, as opened.
  fs::path file_;
  bool has_project_id_ = true;
  bool has_chat_answer_ = true;
  bool first_open_ = false;
};

// Whether `table` of the fixed schema has a column named exactly `column`. The table name is bound
// as a parameter, never spliced into SQL; any failure gives false.
bool has_column(sql::Db& db, std::string_view table, std::string_view column);

// The active profile's store under the data root. For the profile "default" it also runs the
// one-time import of the older project registry; a failed import is reported as a hint on the
// first open and retried at the next open, without failing this one.
Result<Store> open_active_at(const fs::path& data_root);
// The file of the active profile's store under the data root (its folder is created when missing).
Result<fs::path> active_store_file_at(const fs::path& data_root);
// One preference read from a store file opened read-only and immutable, which writes nothing, not
// even a lock: for a store that refuses to open, a damaged one above all. Any failure reads as none.
std::optional<std::string> pref_get_untouched(const fs::path& store_file, std::string_view key);
// A damaged store (one the integrity probe refuses, or no database at all) cannot be opened, and
// every setting and the whole library would stay out of reach with it. This sets the active
// profile's store file aside beside itself, its bytes unchanged, as "<name>.damaged-<time>" (its
// -wal and -shm files with it), starts a new store, puts in what the damaged one still gives (its
// preferences and registered roots, read immutable) and registers every project folder directly in
// the projects folder. A store that is not damaged, or that is not there, is left alone (an error
// of kind invalid). Gives the set-aside file and how many projects the new store lists.
struct StoreSetAside {
  fs::path aside;
  std::size_t projects = 0;
};
Result<StoreSetAside> set_aside_damaged_store_at(const fs::path& data_root);
// One preference of the active store of the data root, read as pref_get_untouched does: nothing is
// created when the data root, the profile or the store does not exist yet (none then).
std::optional<std::string> pref_get_if_present(std::string_view key);

// Free preference operations on the active store of the data root.
// pref_get never fails: any failure reads as none. A store that refuses to open is still read with
// pref_get_untouched, so a damaged store's settings (the language above all) are not lost.
// Reads are remembered until the store's files change or a preference is written through any store
// of this process; a commit of this process seen to be the only change keeps them (taking the value
// it wrote), while another process's commit is always read afresh.
std::optional<std::string> pref_get(std::string_view key);
Status pref_set(std::string_view key, std::string_view value);

// Export folder: the preference export_dir when non-empty, else default_export_dir(desktop).
fs::path export_dir(const fs::path& desktop);
// With none, stores the empty text, so the default applies again.
Status set_export_dir(const std::optional<fs::path>& folder);
// `desktop` (the author's desktop folder as the caller found it: the desktop environment names it)
// when it is an existing folder, else $HOME; "." without HOME.
fs::path default_export_dir(const fs::path& desktop);

namespace writing_log {
// Adds `words` to the day's row of the active store.
Status log_words_added(std::string_view day, std::int64_t words);
// The day's words in the active store, 0 when the day has no row; an error when the store cannot
// be opened or read, so a caller that keeps the figure can tell a failure from a day not begun.
Result<std::int64_t> words_on(std::string_view day);
}  // namespace writing_log

}  // namespace tessomar_workspace
