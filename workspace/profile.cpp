/*
 * Finds the folder of an account's profile under a data root and lists the profiles present. A
 * name comes from the active_profile file or from the caller, and must pass validate_name before
 * it is joined to a path. The profiles folder and then the profile's own folder are refused when
 * they are symbolic links, so writes stay under the data root. No result is cached, so a change on
 * disk is seen by the next call.
 */
#include "workspace/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"

namespace tessomar_workspace::profile {

using tessomar_common::Error;
using tessomar_common::fill;

namespace {

constexpr std::size_t kMaxName = 64;

// The name as a double-quoted string with backslash escapes, so an odd name shows exactly.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Invalid UTF-8 is replaced first so that the loop decodes valid text; next() moves `pos` past
  // each character.
  std::string valid = tessomar_common::utf8::lossy(text);
  std::size_t pos = 0;
  while (pos < valid.size()) {
    char32_t c = tessomar_common::utf8::next(valid, pos);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (tessomar_common::utf8::is_control(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          tessomar_common::utf8::append(out, c);
        }
    }
  }
  return out + "\"";
}

// Neither '.' nor '/' is allowed, so an accepted name is one path component and cannot be ".." or
// lead into another folder.
bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_symlink_nofollow(const fs::path& p) {
  std::error_code ec;
  // symlink_status looks at the link itself, where status would follow it. A path that is missing
  // or cannot be examined gives false, so a folder not created yet is not refused.
  return fs::symlink_status(p, ec).type() == fs::file_type::symlink;
}

Error symlink_refusal(const fs::path& p) {
  return Error::msg(fill("profile 目录是符号链接（拒绝·防越界写）：{}", tessomar_common::utf8::lossy(p.string())));
}


}  // namespace

Status validate_name(std::string_view name) {
  bool ok = !name.empty() && name.size() <= kMaxName && std::all_of(name.begin(), name.end(), is_name_char);
  if (ok) return {};
  return Error::msg(fill("非法 profile 名（1-{} 位·仅字母数字与 - _）：{}", kMaxName, quoted(name)));
}

Result<std::string> current_at(const fs::path& data_root) {
  Result<std::string> text = tessomar_common::read_text(data_root / "active_profile", tessomar_common::file_bound::kRecord);
  if (!text) {
    if (text.error().errnum() == ENOENT) return std::string("default");
    return std::move(text).error().wrap("读 active_profile 指针失败（拒绝退回 default 以防串库）");
  }
  // Trimming lets the file end in a newline: "work\n" names "work". An empty file becomes an empty
  // name, which validation refuses instead of falling back to "default".
  std::string name(tessomar_common::utf8::trim(*text));
  Status st = validate_name(name);
  if (!st) return std::move(st).error().wrap("active_profile 指针内容非法（含空文件）");
  return name;
}

// Hides the errors that current_at reports, so the result must not decide which store to open;
// profile_dir_at passes those errors on.
std::string profile_current() {
  Result<std::string> name = current_at(tessomar_common::root());
  return name ? *name : std::string("default");
}

Result<fs::path> profiles_root_checked(const fs::path& data_root) {
  fs::path dir = data_root / "profiles";
  if (is_symlink_nofollow(dir)) return symlink_refusal(dir);
  return dir;
}

Result<fs::path> profile_dir_at(const fs::path& data_root) {
  Result<std::string> name = current_at(data_root);
  if (!name) return std::move(name).error();
  Result<fs::path> profiles = profiles_root_checked(data_root);
  if (!profiles) return std::move(profiles).error();
  fs::path dir = *profiles / *name;
  (void)tessomar_common::make_private_dirs(dir);
  if (is_symlink_nofollow(dir)) return symlink_refusal(dir);
  return dir;
}

Result<fs::path> path_at(const fs::path& data_root, std::string_view name) {
  Status valid = validate_name(name);
  if (!valid) return std::move(valid).error();
  Result<fs::path> profiles = profiles_root_checked(data_root);
  if (!profiles) return std::move(profiles).error();
  fs::path dir = *profiles / std::string(name);
  // A link in place of the folder is refused before anything is created through it.
  if (is_symlink_nofollow(dir)) return symlink_refusal(dir);
  if (Status made = tessomar_common::make_private_dirs(dir); !made) return std::move(made).error().wrap("建 profile 目录失败");
  // Looked at again because the path may have been replaced by a link between the first test and
  // the creation.
  if (is_symlink_nofollow(dir)) return symlink_refusal(dir);
  return dir;
}

std::vector<std::string> list_at(const fs::path& data_root) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(data_root / "profiles", ec);
  // A profiles folder that is missing or cannot be opened is not an error; the list then holds
  // only "default".
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      // Kept apart from `ec` so that an entry whose type cannot be read is skipped without ending
      // the walk.
      std::error_code type_ec;
      if (!fs::is_directory(it->path(), type_ec)) continue;
      std::string name = it->path().filename().string();
      if (tessomar_common::utf8::is_valid(name) && validate_name(name)) out.push_back(name);
    }
  }
  out.push_back("default");
  // unique removes only neighbouring duplicates, so the sort must come first: folders "work" and
  // "default" plus the added "default" end as "default", "work".
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tessomar_workspace::profile
