#include "workspace/migrate_fs.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "common/fill.h"
#include "common/ident.h"
#include "common/utf8.h"

namespace tessomar_workspace::migrate_fs {

using tessomar_common::Error;
using tessomar_common::fill;

namespace {

Error sys(const std::error_code& ec) { return Error::sys(ec.value()); }

std::string shown(const fs::path& p) { return tessomar_common::utf8::lossy(p.string()); }

// The canonical form when the path resolves, else the lexical normal form.
fs::path comparable(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? lexical_normalize(p) : c;
}

bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  auto pi = path.begin();
  for (auto it = prefix.begin(); it != prefix.end(); ++it, ++pi) {
    if (it->empty() && std::next(it) == prefix.end()) return true;  // a trailing separator
    if (pi == path.end() || *pi != *it) return false;
  }
  return true;
}

bool components_equal(const fs::path& a, const fs::path& b) {
  auto ai = a.begin(), bi = b.begin();
  for (; ai != a.end() && bi != b.end(); ++ai, ++bi) {
    if (*ai != *bi) return false;
  }
  return ai == a.end() && bi == b.end();
}

bool path_less(const fs::path& a, const fs::path& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

}  // namespace

Result<CopyOutcome> copy_dir_contents(const fs::path& src, const fs::path& dst, const CancelTest& cancel) {
  std::error_code ec;
  fs::directory_iterator it(src, ec);
  if (ec) return sys(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (cancel && cancel()) return CopyOutcome{true};
    fs::file_status st = it->symlink_status(ec);
    if (ec) return sys(ec);
    fs::path from = it->path();
    fs::path to = dst / from.filename();
    if (fs::is_directory(st)) {
      fs::create_directories(to, ec);
      if (ec) return sys(ec);
      Result<CopyOutcome> inner = copy_dir_contents(from, to, cancel);
      if (!inner || inner->cancelled) return inner;
    } else if (fs::is_symlink(st)) {
      return Error::msg(fill("项目内含符号链接，拒绝迁移（请手动处理）：{}", shown(from)));
    } else {
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
      if (ec) return sys(ec).wrap(fill("拷贝文件失败：{}", shown(from)));
    }
  }
  if (ec) return sys(ec);
  return CopyOutcome{false};
}

Status collect(const fs::path& base, const fs::path& dir, FileList& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return sys(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    fs::file_status st = it->symlink_status(ec);
    if (ec) return sys(ec);
    const fs::path& p = it->path();
    if (fs::is_directory(st)) {
      Status inner = collect(base, p, out);
      if (!inner) return inner;
    } else if (fs::is_symlink(st)) {
      return Error::msg(fill("目录含符号链接：{}", shown(p)));
    } else {
      if (!starts_with_components(p, base)) return Error::msg(fill("路径不在根下：{}", shown(p)));
      std::uintmax_t size = it->file_size(ec);
      if (ec) return sys(ec);
      out.emplace_back(p.lexically_relative(base), static_cast<std::uint64_t>(size));
    }
  }
  if (ec) return sys(ec);
  return {};
}

Result<FileList> rel_sizes(const fs::path& dir) {
  FileList list;
  Status st = collect(dir, dir, list);
  if (!st) return std::move(st).error();
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    if (path_less(a.first, b.first)) return true;
    if (path_less(b.first, a.first)) return false;
    return a.second < b.second;
  });
  return list;
}

Status verify_copy(const fs::path& src, const fs::path& copy) {
  Result<FileList> a = rel_sizes(src);
  if (!a) return std::move(a).error();
  Result<FileList> b = rel_sizes(copy);
  if (!b) return std::move(b).error();
  bool same = a->size() == b->size() &&
              std::equal(a->begin(), a->end(), b->begin(), [](const auto& x, const auto& y) {
                return components_equal(x.first, y.first) && x.second == y.second;
              });
  if (!same) return Error::msg("源与目标文件集不一致（缺失 / 多余 / 大小不符）");
  return {};
}

Status verify_content(const fs::path& src, const fs::path& copy) {
  Status sizes = verify_copy(src, copy);
  if (!sizes) return sizes;
  Result<FileList> files = rel_sizes(src);
  if (!files) return std::move(files).error();
  for (const auto& [rel, size] : *files) {
    Result<std::string> a = tessomar_common::sha256_file(src / rel);
    if (!a) return std::move(a).error().wrap(fill("读不了源文件：{}", shown(src / rel)));
    Result<std::string> b = tessomar_common::sha256_file(copy / rel);
    if (!b) return std::move(b).error().wrap(fill("读不了副本文件：{}", shown(copy / rel)));
    if (*a != *b) return Error::msg(fill("源与目标内容不一致：{}", shown(rel)));
  }
  return {};
}

Status safe_remove_project(const fs::path& root) {
  std::error_code ec;
  fs::path canon = fs::canonical(root, ec);
  if (ec) return sys(ec).wrap(fill("无法确认源路径（跳过删除旧副本）：{}", shown(root)));
  fs::path yaml = canon / ".tessomar" / "project.yaml";
  if (!fs::exists(fs::symlink_status(yaml, ec)) || ec)
    return Error::msg(fill("源已非项目目录，跳过删除：{}", shown(canon)));
  Status st = remove_tree(canon);
  if (!st) return std::move(st).error().wrap(fill("删除旧副本失败：{}", shown(canon)));
  return {};
}

std::string canonical_key(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  return shown(ec ? path : c);
}

fs::path canon_for_compare(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  if (!ec) return c;
  fs::path abs = path;
  if (abs.is_relative()) {
    fs::path cwd = fs::current_path(ec);
    if (!ec) abs = cwd / path;
  }
  std::vector<fs::path> names;
  fs::path cur = abs;
  while (cur.has_parent_path() && cur.has_filename() && cur.parent_path() != cur) {
    fs::path name = cur.filename();
    if (name == "..") break;
    names.push_back(name);
    cur = cur.parent_path();
    fs::path parent = fs::canonical(cur, ec);
    if (!ec) {
      for (auto it = names.rbegin(); it != names.rend(); ++it) parent /= *it;
      return parent;
    }
  }
  return lexical_normalize(abs);
}

fs::path lexical_normalize(const fs::path& path) {
  fs::path out;
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      bool only_root = out.empty() || out == out.root_path();
      bool last_is_dotdot = !out.empty() && out.filename() == "..";
      if (only_root || last_is_dotdot) {
        out /= part;
      } else {
        out = out.parent_path();
      }
      continue;
    }
    out /= part;
  }
  return out;
}

bool same_dir(const fs::path& a, const fs::path& b) { return components_equal(comparable(a), comparable(b)); }

bool is_within(const fs::path& path, const fs::path& folder) {
  return starts_with_components(comparable(path), comparable(folder));
}

Status remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return sys(ec);
  return {};
}

}  // namespace tessomar_workspace::migrate_fs
