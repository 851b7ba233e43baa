#include "companion/cloud_book.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "common/fs.h"
#include "common/utf8.h"
#include "companion/cloud_store.h"
#include "project/names.h"

namespace tessomar_standin::cloud {

using Json = nlohmann::ordered_json;
namespace common = tessomar_common;

namespace {

constexpr const char* kPullMark = ".tessomar/cloud-pull.json";
// The largest file a book holds is its structure file.
constexpr common::FileBound kBookFile{common::file_bound::kTree.bytes, "书稿里的文件"};

bool is_partial_write(std::string_view name) {
  // <name>.<pid>.<n>.tmp
  if (name.size() < 4 || name.substr(name.size() - 4) != ".tmp") return false;
  std::string_view rest = name.substr(0, name.size() - 4);
  for (int part = 0; part < 2; ++part) {
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == rest.size()) return false;
    for (char c : rest.substr(dot + 1))
      if (c < '0' || c > '9') return false;
    rest = rest.substr(0, dot);
  }
  return !rest.empty();
}

// Whether a path below `.tessomar/` travels.
bool meta_travels(std::string_view rel_in_meta, bool is_dir) {
  if (rel_in_meta == "project.yaml" || rel_in_meta == "tree.yaml") return !is_dir;
  for (std::string_view top : {"trash", "trash-meta"}) {
    if (rel_in_meta == top) return is_dir;
    if (rel_in_meta.size() > top.size() && rel_in_meta.substr(0, top.size()) == top && rel_in_meta[top.size()] == '/')
      return true;
  }
  return false;
}

bool is_attachment(std::string_view rel) {
  if (rel.substr(0, 10) == ".tessomar/") return false;
  const auto slash = rel.rfind('/');
  return !tessomar_project::model::is_card_file(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
}

// A relative path from a manifest, checked before it names anything on disk.
bool safe_rel(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || !common::utf8::is_valid(rel)) return false;
  std::size_t from = 0;
  while (from <= rel.size()) {
    const auto to = std::min(rel.find('/', from), rel.size());
    const std::string_view segment = rel.substr(from, to - from);
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos) return false;
    from = to + 1;
  }
  return true;
}

std::string parent_of(std::string_view rel) {
  const auto slash = rel.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(rel.substr(0, slash));
}

// Writes one landed file: only into folders below `root` reached without a link.
std::optional<Failure> write_below(const fs::path& root, const std::string& rel, const std::string& bytes) {
  const std::string parent = parent_of(rel);
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(root / parent, ec);
  }
  if (auto dir = common::open_folder_below(root, parent); !dir) return io_failure("写入「" + rel + "」", dir.error());
  if (auto s = common::atomic_write_durable(root / rel, bytes); !s) return io_failure("写入「" + rel + "」", s.error());
  return std::nullopt;
}

std::optional<Failure> fetch(const Key& book_key, const FileEntry& f, std::string& bytes) {
  auto got = get_blob(book_key, f.blob);
  if (!got || got->size() != f.size)
    return Failure{"sync.blob_missing", "云上缺了「" + f.path + "」的内容，或者那份内容核验不过。"};
  bytes = std::move(*got);
  return std::nullopt;
}

}  // namespace

std::string Manifest::text() const {
  Json files_json = Json::array();
  for (const auto& f : files) files_json.push_back(Json::array({f.path, f.size, f.blob}));
  return Json{{"format", 1}, {"dirs", dirs}, {"files", std::move(files_json)}}.dump();
}

std::optional<Manifest> Manifest::parse(std::string_view text) {
  if (!Json::accept(text)) return std::nullopt;
  const Json j = Json::parse(text);
  try {
    if (j.at("format").get<int>() != 1) return std::nullopt;
    Manifest m;
    m.dirs = j.at("dirs").get<std::vector<std::string>>();
    for (const Json& f : j.at("files"))
      m.files.push_back(FileEntry{f.at(0).get<std::string>(), f.at(1).get<std::uint64_t>(), f.at(2).get<std::string>()});
    for (const auto& d : m.dirs)
      if (!safe_rel(d)) return std::nullopt;
    for (const auto& f : m.files)
      if (!safe_rel(f.path)) return std::nullopt;
    return m;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::optional<Failure> scan_book(const fs::path& root, const Key& book_key, Scanned& out, const EachFile& each) {
  out = Scanned{};
  const Key names = book_key.derive("name");
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  if (ec) return io_failure("读书稿文件夹 " + common::shown_path(root), common::Error::sys(ec.value()));
  for (; it != end; it.increment(ec)) {
    if (ec) return io_failure("读书稿文件夹 " + common::shown_path(root), common::Error::sys(ec.value()));
    const fs::directory_entry& entry = *it;
    const std::string rel = entry.path().lexically_relative(root).generic_string();
    const bool is_link = entry.is_symlink(ec);
    const bool is_dir = !is_link && entry.is_directory(ec);
    if (!common::utf8::is_valid(rel)) {
      out.skipped.push_back(common::utf8::lossy(rel));
      if (is_dir) it.disable_recursion_pending();
      continue;
    }
    const bool in_meta = rel == ".tessomar" || rel.substr(0, 10) == ".tessomar/";
    if (is_link || (in_meta && rel != ".tessomar" && !meta_travels(rel.substr(10), is_dir))) {
      if (is_dir) it.disable_recursion_pending();
      continue;
    }
    if (is_dir) {
      if (rel != ".tessomar") out.manifest.dirs.push_back(rel);
      continue;
    }
    if (!entry.is_regular_file(ec) || is_partial_write(entry.path().filename().native())) continue;
    const std::uint64_t size = entry.file_size(ec);
    if (!ec && size > kAssetMaxBytes && is_attachment(rel)) {
      out.skipped.push_back(rel);
      continue;
    }
    auto bytes = common::read_bounded(entry.path(), kBookFile);
    // What no book can hold (a pipe, a file larger than its structure file may be) stays here.
    const common::ErrorKind kind = bytes ? common::ErrorKind::other : bytes.error().kind();
    if (kind == common::ErrorKind::too_large || kind == common::ErrorKind::not_regular) {
      out.skipped.push_back(rel);
      continue;
    }
    if (!bytes) return io_failure("读「" + rel + "」", bytes.error());
    FileEntry f{rel, bytes->size(), mac_hex(names, *bytes)};
    if (each)
      if (auto failure = each(f.blob, *bytes)) return failure;
    out.manifest.files.push_back(std::move(f));
  }
  std::sort(out.manifest.dirs.begin(), out.manifest.dirs.end());
  std::sort(out.manifest.files.begin(), out.manifest.files.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  return std::nullopt;
}

std::string head_of(const Key& book_key, const Manifest& manifest) {
  return mac_hex(book_key.derive("name"), manifest.text());
}

std::optional<Failure> land_book(const fs::path& dest, const Manifest& manifest, const Key& book_key) {
  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) return io_failure("建书稿文件夹", common::Error::sys(ec.value()));
  for (const auto& d : manifest.dirs) {
    std::error_code ec;
    fs::create_directories(dest / d, ec);
    if (ec) return io_failure("建「" + d + "」", common::Error::sys(ec.value()));
  }
  for (const auto& f : manifest.files) {
    std::string bytes;
    if (auto failure = fetch(book_key, f, bytes)) return failure;
    if (auto failure = write_below(dest, f.path, bytes)) return failure;
  }
  return std::nullopt;
}

std::optional<Failure> update_book(const fs::path& root, const Manifest& manifest, const std::string& head,
                                   const Key& book_key) {
  // Every blob is fetched and checked before the first file changes.
  std::vector<std::string> contents(manifest.files.size());
  for (std::size_t i = 0; i < manifest.files.size(); ++i)
    if (auto failure = fetch(book_key, manifest.files[i], contents[i])) return failure;
  Scanned local;
  if (auto failure = scan_book(root, book_key, local)) return failure;
  if (auto s = common::atomic_write_durable(root / kPullMark, Json{{"head", head}}.dump() + "\n"); !s)
    return io_failure("记下取回进度", s.error());
  for (const auto& d : manifest.dirs) {
    std::error_code ec;
    fs::create_directories(root / d, ec);
  }
  std::set<std::string> wanted;
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const FileEntry& f = manifest.files[i];
    wanted.insert(f.path);
    const auto same = std::find_if(local.manifest.files.begin(), local.manifest.files.end(),
                                   [&](const FileEntry& l) { return l.path == f.path && l.blob == f.blob; });
    if (same != local.manifest.files.end()) continue;
    if (auto failure = write_below(root, f.path, contents[i])) return failure;
  }
  for (const auto& l : local.manifest.files) {
    if (!wanted.contains(l.path)) ::unlink((root / l.path).c_str());
  }
  ::unlink((root / kPullMark).c_str());
  return std::nullopt;
}

std::optional<std::string> unfinished_update(const fs::path& root) {
  auto bytes = common::read_bounded(root / kPullMark, common::file_bound::kRecord);
  if (!bytes) return std::nullopt;
  if (!Json::accept(*bytes)) return std::string();
  const Json j = Json::parse(*bytes);
  return j.is_object() && j.value("head", Json()).is_string() ? j.at("head").get<std::string>() : std::string();
}

void remove_tree(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace tessomar_standin::cloud
