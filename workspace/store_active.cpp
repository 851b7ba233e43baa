// The active profile's store and the free operations that open it for one call.

#include <cstdlib>

#include "common/fill.h"
#include "common/fs.h"
#include "common/notice.h"
#include "common/utf8.h"
#include "workspace/legacy.h"
#include "workspace/profile.h"
#include "workspace/store.h"

namespace tessomar_workspace {

Result<fs::path> active_store_file_at(const fs::path& data_root) {
  Result<fs::path> dir = profile::profile_dir_at(data_root);
  if (!dir) return std::move(dir).error();
  return *dir / "tessomar.sqlite";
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

}  // namespace

std::optional<std::string> pref_get_untouched(const fs::path& store_file, std::string_view key) {
  std::error_code ec;
  const fs::path file = fs::absolute(store_file, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(immutable_uri(file).c_str(), &raw,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  sql::Db db(raw);
  if (rc != SQLITE_OK) return std::nullopt;
  Result<sql::Stmt> stmt = db.prepare("SELECT value FROM prefs WHERE key=?1");
  if (!stmt) return std::nullopt;
  stmt->bind(1, key);
  Result<bool> row = stmt->step();
  if (!row || !*row) return std::nullopt;
  return stmt->column_text(0);
}

std::optional<std::string> pref_get(std::string_view key) {
  const fs::path data_root = tessomar_common::root();
  Result<Store> store = open_active_at(data_root);
  if (!store) {
    Result<fs::path> file = active_store_file_at(data_root);
    return file ? pref_get_untouched(*file, key) : std::nullopt;
  }
  Result<std::optional<std::string>> value = store->get_pref_checked(key);
  if (!value) return std::nullopt;
  return *value;
}

Status pref_set(std::string_view key, std::string_view value) {
  Result<Store> store = open_active_at(tessomar_common::root());
  if (!store) return std::move(store).error();
  return store->set_pref(key, value);
}

fs::path default_export_dir() {
  const char* home = std::getenv("HOME");
  if (!home) return ".";
  fs::path desktop = fs::path(home) / "Desktop";
  std::error_code ec;
  if (fs::is_directory(desktop, ec)) return desktop;
  return fs::path(home);
}

fs::path export_dir() {
  std::optional<std::string> value = pref_get("export_dir");
  if (value && !value->empty()) return fs::path(*value);
  return default_export_dir();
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

std::int64_t words_on(std::string_view day) {
  Result<Store> store = open_active_at(tessomar_common::root());
  if (!store) return 0;
  return store->words_on(day);
}

}  // namespace writing_log

}  // namespace tessomar_workspace
