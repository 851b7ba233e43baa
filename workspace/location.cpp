/*
 * Resolves the projects root from the stored preference, falling back when there is none. The
 * lenient calls read it through stored_value, which folds a failed open, a failed read and a blank
 * value into the same empty answer. projects_dir_checked_at reads the store itself, because it has
 * to hand those failures to its caller.
 */
#include "workspace/location.h"

#include "common/fs.h"
#include "common/utf8.h"
#include "workspace/profile.h"
#include "workspace/store.h"
#include "workspace/vault.h"

namespace tessomar_workspace::location {

namespace {

// The stored projects_dir, trimmed, when the store opens and holds a non-blank value.
std::optional<std::string> stored_value(const fs::path& data_root) {
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::nullopt;
  Result<std::optional<std::string>> value = store->get_pref_checked("projects_dir");
  if (!value || !*value) return std::nullopt;
  std::string trimmed(tessomar_common::utf8::trim(**value));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

fs::path default_projects_dir() { return tessomar_common::home_dir() / "tessomar"; }

fs::path projects_dir() { return projects_dir_at(tessomar_common::root()); }

fs::path projects_dir_at(const fs::path& data_root) {
  if (std::optional<std::string> value = stored_value(data_root)) return fs::path(*value);
  Result<std::string> name = profile::current_at(data_root);
  // Reached after a store failure as well as for a missing value. An unreadable profile name or a
  // failed vault falls through to the default folder.
  if (name && *name != "default") {
    Result<fs::path> vault = vault::ensure_vault_at(data_root, *name, default_projects_dir());
    if (vault) return *vault;
  }
  return default_projects_dir();
}

tessomar_common::Result<fs::path> projects_dir_checked_at(const fs::path& data_root) {
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error();
  Result<std::optional<std::string>> value = store->get_pref_checked("projects_dir");
  if (!value) return std::move(value).error();
  // An absent and a blank value both mean the default folder here; "  /books " gives /books.
  if (*value) {
    std::string trimmed(tessomar_common::utf8::trim(**value));
    if (!trimmed.empty()) return fs::path(trimmed);
  }
  return default_projects_dir();
}

ProjectsDirInfo projects_dir_info() {
  std::string def = tessomar_common::utf8::lossy(default_projects_dir().string());
  // A stored value counts as custom even when it equals the default folder.
  if (std::optional<std::string> value = stored_value(tessomar_common::root())) return {*value, def, "custom"};
  return {def, def, "default"};
}

}  // namespace tessomar_workspace::location
