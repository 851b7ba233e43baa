#include "workspace/legacy.h"

#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "workspace/location.h"
#include "workspace/root_guard.h"

namespace tessomar_workspace::legacy {

using tessomar_common::Error;
using tessomar_common::fill;
namespace utf8 = tessomar_common::utf8;

namespace {

std::optional<std::string> read_text(const fs::path& p) {
  std::error_code ec;
  // A cloud placeholder is never opened: it counts as unreadable and is tried again next time.
  if (!fs::is_regular_file(p, ec) || tessomar_common::is_cloud_placeholder(p)) return std::nullopt;
  Result<std::string> text = tessomar_common::read_text(p, tessomar_common::file_bound::kRecord);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

// The projects root as this store records it. Asking the location module instead would open the
// active store again, and that open would start this import again.
fs::path projects_root_of(Store& store) {
  Result<std::optional<std::string>> value = store.get_pref_checked("projects_dir");
  if (value && *value) {
    std::string trimmed(utf8::trim(**value));
    if (!trimmed.empty()) return fs::path(trimmed);
  }
  return location::default_projects_dir();
}

}  // namespace

tessomar_common::Status import_legacy_into(const fs::path& data_root, Store& store) {
  Result<std::optional<std::string>> marker = store.get_pref_checked("legacy_imported");
  if (marker && *marker) return {};
  fs::path dir = data_root / "projects";
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return {};
  fs::path projects_root = projects_root_of(store);
  int failures = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      ++failures;
      break;
    }
    std::optional<std::string> text = read_text(it->path());
    if (!text) {
      ++failures;
      continue;
    }
    std::string trimmed(utf8::trim(*text));
    if (trimmed.empty() || !guard_init_root_with(trimmed, projects_root)) continue;
    std::error_code canon_ec;
    fs::path canonical = fs::canonical(trimmed, canon_ec);
    (void)store.register_if_missing(canon_ec ? trimmed : utf8::lossy(canonical.string()));
  }
  if (failures > 0)
    return Error::msg(fill("legacy 项目注册表有 {} 项读取失败（未写导入标记·下次自动重试）：{}", failures,
                           utf8::lossy(dir.string())));
  return store.set_pref("legacy_imported", "1");
}

}  // namespace tessomar_workspace::legacy

