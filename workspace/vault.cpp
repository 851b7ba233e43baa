/*
 * Gives a profile its projects root, allocating a numbered vault folder only when nothing else
 * settles the answer. ensure_vault_at asks the profile's own store first, then collects taken
 * names from the other profiles' stores and from the base folder, and tries numbers upwards from
 * 1. The folder is created before it is recorded. An existing store that cannot be read stops the
 * allocation, since a name recorded in it could otherwise be handed out twice.
 */
#include "workspace/vault.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "common/fill.h"
#include "common/utf8.h"
#include "workspace/profile.h"
#include "workspace/store.h"

namespace tessomar_workspace::vault {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
namespace utf8 = tessomar_common::utf8;

namespace {

std::string display(const fs::path& p) { return utf8::lossy(p.string()); }

// Adds the vault names other profiles recorded under `base` (compared as written).
tessomar_common::Status add_recorded_names(const fs::path& data_root, std::string_view self, const fs::path& base,
                                           std::set<std::string>& taken) {
  for (const std::string& other : profile::list_at(data_root)) {
    if (other == self) continue;
    Result<fs::path> dir = profile::path_at(data_root, other);
    if (!dir) return std::move(dir).error();
    fs::path db = *dir / "tessomar.sqlite";
    std::error_code ec;
    // A profile without a store has recorded nothing, and opening one here would create it.
    if (!fs::exists(db, ec) || ec) continue;
    Result<Store> store = Store::open(db);
    if (!store) return std::move(store).error().wrap(fill("读不开另一个账号的库：{}", other));
    Result<std::optional<std::string>> value = store->get_pref_checked("projects_dir");
    if (!value) return std::move(value).error().wrap(fill("读不出另一个账号的项目根：{}", other));
    if (!*value) continue;
    fs::path recorded(std::string(utf8::trim(**value)));
    std::string last = recorded.filename().string();
    // With base "/h/t", a recorded "/h/t/vault002" takes vault002, while "/other/vault002" takes
    // nothing.
    if (recorded.has_parent_path() && recorded.parent_path() == base && utf8::is_valid(last)) taken.insert(last);
  }
  return {};
}

std::string candidate(unsigned long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "vault%03lu", n);
  return buf;
}

}  // namespace

Result<fs::path> ensure_vault_at(const fs::path& data_root, std::string_view profile_name, const fs::path& base) {
  if (profile_name == "default") return base;
  Result<fs::path> dir = profile::path_at(data_root, profile_name);
  if (!dir) return std::move(dir).error();
  Result<Store> store = Store::open(*dir / "tessomar.sqlite");
  if (!store) return std::move(store).error().wrap("打开账号库失败");
  Result<std::optional<std::string>> value = store->get_pref_checked("projects_dir");
  if (!value) return std::move(value).error().wrap("读不出这个账号的项目根（本次不分配·下次再试）");
  if (*value) {
    std::string trimmed(utf8::trim(**value));
    // A blank recorded value counts as none, and the steps below choose the root.
    if (!trimmed.empty()) return fs::path(trimmed);
  }
  if (!store->projects().empty()) {
    tessomar_common::Status st = store->set_pref("projects_dir", display(base));
    if (!st) return std::move(st).error();
    return base;
  }

  std::set<std::string> taken;
  tessomar_common::Status st = add_recorded_names(data_root, profile_name, base, taken);
  if (!st) return std::move(st).error();
  std::error_code ec;
  for (fs::directory_iterator it(base, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (utf8::is_valid(name)) taken.insert(name);
  }
  // The scan also fails when base does not exist yet, so its error is dropped and
  // create_directories decides whether base can be used.
  ec.clear();
  fs::create_directories(base, ec);
  if (ec) return Error::sys(ec.value()).wrap(fill("建项目根失败：{}", display(base)));

  for (unsigned long n = 1;; ++n) {
    std::string name = candidate(n);
    if (taken.count(name)) continue;
    fs::path folder = base / name;
    if (::mkdir(folder.c_str(), 0777) != 0) {
      // The name can appear after the scan, for instance through another process. mkdir lets only
      // one creator succeed, so the loser moves on to the next number.
      if (errno == EEXIST) {
        taken.insert(name);
        continue;
      }
      return Error::sys(errno).wrap(fill("建 vault 目录失败：{}", name));
    }
    st = store->set_pref("projects_dir", display(folder));
    if (!st) return std::move(st).error();
    return folder;
  }
}

}  // namespace tessomar_workspace::vault
