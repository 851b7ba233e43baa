#include "companion/cloud_book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "common/fd.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "companion/cloud_merge.h"
#include "companion/cloud_store.h"
#include "project/body.h"
#include "project/names.h"
#include "project/project.h"
#include "project/yaml.h"
#include "platform/fs.h"

namespace tessomar_standin::cloud {

using Json = nlohmann::ordered_json;
namespace common = tessomar_common;

namespace {

constexpr const char* kPullMark = ".tessomar/cloud-pull.json";
constexpr const char* kProjectRecord = ".tessomar/project.yaml";

// The name a safe write was making when `name` is its temporary file (`<name>.<pid>.<n>.tmp`).
std::optional<std::string_view> partial_write_of(std::string_view name) {
  if (name.size() < 4 || name.substr(name.size() - 4) != ".tmp") return std::nullopt;
  std::string_view rest = name.substr(0, name.size() - 4);
  for (int part = 0; part < 2; ++part) {
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == rest.size()) return std::nullopt;
    for (char c : rest.substr(dot + 1))
      if (c < '0' || c > '9') return std::nullopt;
    rest = rest.substr(0, dot);
  }
  if (rest.empty()) return std::nullopt;
  return rest;
}

bool is_partial_write(std::string_view name) { return partial_write_of(name).has_value(); }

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

// Makes the folder `rel` below `root` and whatever is missing on the way, one folder name at a time:
// each folder is opened without following a link before the next is made in it, so a link planted
// in a copy of the book never leads a folder or a file out of it.
tessomar_common::Result<common::Folder> make_folders_below(const fs::path& root, std::string_view rel) {
  tessomar_common::Result<common::Folder> book = common::Folder::open(root);
  if (!book) return std::move(book).error();
  return book->make_below(rel);
}

// Writes one file of the cloud's: only into folders below `root` reached without a link, and
// through the folder it opened, so nothing swapped in after the check can redirect the write.
common::Status write_below(const fs::path& root, std::string_view rel, const std::string& bytes) {
  tessomar_common::Result<common::Folder> book = common::Folder::open(root);
  if (!book) return std::move(book).error();
  return book->write(rel, bytes);
}

// Removes the file (or, with `folder`, the empty folder) `rel` below `root`, reached without a link.
void remove_below(const fs::path& root, const std::string& rel, bool folder) {
  if (tessomar_common::Result<common::Folder> book = common::Folder::open(root)) (void)book->remove(rel, folder);
}

std::optional<std::string> fetch(const Key& book_key, const FileEntry& f) {
  auto got = get_blob(book_key, f.blob);
  if (!got || got->size() != f.size) return std::nullopt;
  return got;
}

std::string extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string() : std::string(name.substr(dot));
}

// Writes the cloud's version of `rel` as a new file beside it, named by `beside_title` after the
// file's own name, under the first name nobody holds yet.
std::optional<Failure> write_beside_file(const fs::path& root, const std::string& rel, const std::string& bytes,
                                         const BesideTitle& beside_title, std::string& made) {
  const std::string parent = parent_of(rel);
  const std::string name = rel.substr(parent.empty() ? 0 : parent.size() + 1);
  const std::string ext = extension_of(name);
  const std::string stem = beside_title(name.substr(0, name.size() - ext.size()));
  auto dir = make_folders_below(root, parent);
  if (!dir) return io_failure("写入「" + rel + "」的另一份", dir.error());
  for (int n = 1; n < 100; ++n) {
    std::string own = stem;
    if (n > 1) own.append(" ").append(std::to_string(n));
    own += ext;
    auto s = dir->create_new(own, bytes);
    if (s) {
      made = parent.empty() ? own : parent + "/" + own;
      return std::nullopt;
    }
    if (s.error().errnum() != EEXIST) return io_failure("写入「" + rel + "」的另一份", s.error());
  }
  return Failure{"sync.io", "「" + rel + "」旁边找不到空着的名字来放另一份。"};
}

// The card at `rel` in the open project: its id, title and format; none when the project does not
// know it as a card.
std::optional<tessomar_project::model::Card> card_at(const tessomar_project::Project& project, std::string_view rel) {
  for (auto& card : project.list_cards(tessomar_project::Project::Bodies::skip)) {
    if (card.kind != tessomar_project::NodeKind::file) continue;
    if (project.node_rel_path(card.id) == rel) return card;
  }
  return std::nullopt;
}

// The file in the folder of `rel` that already holds these bytes, when there is one (a merge that
// was stopped halfway and runs again puts the cloud's version beside a card once). Only files of
// the book count: `local` is a scan, which never lists a temporary a killed write left, so bytes
// that never reached a file of their own are written again.
std::optional<std::string> held_beside(const Manifest& local, const std::string& rel, const Key& names,
                                       const std::string& bytes) {
  const std::string parent = parent_of(rel);
  const std::string plain = mac_hex(names, bytes);
  const std::string written = mac_hex(names, tessomar_project::format::canonical(bytes));
  const auto it = std::find_if(local.files.begin(), local.files.end(), [&](const FileEntry& f) {
    return f.path != rel && parent_of(f.path) == parent && (f.blob == plain || f.blob == written);
  });
  if (it == local.files.end()) return std::nullopt;
  return it->path;
}

}  // namespace

std::string Manifest::text() const {
  Json files_json = Json::array();
  for (const auto& f : files) files_json.push_back(Json::array({f.path, f.size, f.blob}));
  return Json{{"format", 1}, {"dirs", dirs}, {"files", std::move(files_json)}}.dump();
}

std::optional<Manifest> Manifest::parse(std::string_view text) {
  const std::optional<Json> read = common::strict_json::parse_record<Json>(text);
  if (!read) return std::nullopt;
  const Json& j = *read;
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

namespace {

// One look at the book through the folder held from its root: every folder below it is opened
// from the one above without following a link, so what is read is the book's own file or nothing.
// A name that is a link, or that changes between its listing and its opening (a folder swapped for
// a link, a file gone), goes to `out.in_doubt`: what stands there cannot be known this time.
struct Look {
  const Key& names;
  Scanned& out;
  const EachFile& each;

  void doubt(const std::string& rel) { out.in_doubt.push_back(rel); }

  std::optional<Failure> folder(const common::Folder& dir, const std::string& prefix) {
    auto listed = dir.names();
    if (!listed) return io_failure("读书稿文件夹 " + common::shown_path(dir.path()), listed.error());
    for (const std::string& name : *listed) {
      const std::string rel = prefix.empty() ? name : prefix + "/" + name;
      struct stat st{};
      if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
          doubt(rel);
          continue;
        }
        return io_failure("读「" + common::utf8::lossy(rel) + "」", common::Error::sys(errno));
      }
      const bool is_link = S_ISLNK(st.st_mode);
      const bool is_dir = S_ISDIR(st.st_mode);
      if (!common::utf8::is_valid(rel)) {
        out.skipped.push_back(common::utf8::lossy(rel));
        continue;
      }
      const bool in_meta = rel == ".tessomar" || rel.starts_with(".tessomar/");
      if (in_meta && rel != ".tessomar" && !meta_travels(rel.substr(10), is_dir || is_link)) continue;
      // A link leads out of the book, so what it points at is not backed up: one among the author's
      // cards is told, as every file left out is. What the book held there is in doubt.
      if (is_link) {
        if (!in_meta) out.skipped.push_back(rel);
        doubt(rel);
        continue;
      }
      if (is_dir) {
        auto inner = dir.open_below(name);
        if (!inner) {
          const int err = inner.error().errnum();
          if (err == ENOENT || err == ELOOP || err == ENOTDIR) {
            doubt(rel);
            continue;
          }
          return io_failure("读书稿文件夹「" + rel + "」", inner.error());
        }
        if (rel != ".tessomar") out.manifest.dirs.push_back(rel);
        if (auto f = folder(*inner, rel)) return f;
        continue;
      }
      if (is_partial_write(name)) continue;
      // A pipe, a socket or a device holds nothing a book can carry: it stays here, and is told.
      if (!S_ISREG(st.st_mode)) {
        out.skipped.push_back(rel);
        continue;
      }
      if (static_cast<std::uint64_t>(st.st_size) > kAssetMaxBytes && is_attachment(rel)) {
        out.skipped.push_back(rel);
        continue;
      }
      auto bytes = dir.read(name, common::file_bound::kBookFile);
      if (!bytes && bytes.error().errnum() == ENOENT) {
        doubt(rel);
        continue;
      }
      // What no book can hold (a pipe, a file larger than its structure file may be) stays here;
      // a file that became a link meanwhile is in doubt.
      const common::ErrorKind kind = bytes ? common::ErrorKind::other : bytes.error().kind();
      if (kind == common::ErrorKind::not_regular && bytes.error().errnum() == ELOOP) {
        doubt(rel);
        continue;
      }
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
    return std::nullopt;
  }
};

bool at_or_below(std::string_view rel, std::string_view top) {
  return rel == top || (rel.size() > top.size() && rel.starts_with(top) && rel[top.size()] == '/');
}

// The paths of `base` the look lacks that lie at or below a path it was in doubt of: a removal
// seen only while the folder was no folder.
std::vector<std::string_view> doubted_removals(const Scanned& look, const Manifest& base) {
  std::set<std::string_view> seen;
  for (const auto& f : look.manifest.files) seen.insert(f.path);
  for (const auto& d : look.manifest.dirs) seen.insert(d);
  std::vector<std::string_view> out;
  const auto check = [&](std::string_view rel) {
    if (seen.contains(rel)) return;
    for (const auto& d : look.in_doubt)
      if (at_or_below(rel, d)) {
        out.push_back(rel);
        return;
      }
  };
  for (const auto& d : base.dirs) check(d);
  for (const auto& f : base.files) check(f.path);
  return out;
}

bool is_book_file(std::string_view rel) { return !rel.starts_with(".tessomar/"); }

// Whether the look found no file of the author's where `base` had some, while the book's own
// structure file, read in the same look, still names cards on disk: the book read empty of a sudden.
bool suddenly_empty(const fs::path& root, const Scanned& look, const Manifest& base) {
  const auto has_book_file = [](const Manifest& m) {
    return std::any_of(m.files.begin(), m.files.end(), [](const FileEntry& f) { return is_book_file(f.path); });
  };
  if (has_book_file(look.manifest) || !has_book_file(base)) return false;
  auto book = common::Folder::open(root);
  auto meta = book ? book->open_below(".tessomar") : tessomar_common::Result<common::Folder>(book.error());
  auto text = meta ? meta->read("tree.yaml", common::file_bound::kBookFile) : tessomar_common::Result<std::string>(meta.error());
  if (!text) return true;
  auto tree = tessomar_project::format::parse_tree_yaml(*text);
  if (!tree) return true;
  for (const auto& [id, node] : tree->nodes)
    if (!node.lost) return true;
  return false;
}

}  // namespace

std::optional<Failure> scan_book(const fs::path& root, const Key& book_key, Scanned& out, const EachFile& each,
                                 const Manifest* base) {
  const Key names = book_key.derive("name");
  // A removal seen only while a folder was briefly no folder is looked at again; what stays in
  // doubt after the last look keeps what the base held there, so the scan never carries it.
  constexpr int kLooks = 3;
  for (int look = 1;; ++look) {
    out = Scanned{};
    auto book = common::Folder::open(root);
    if (!book) return io_failure("读书稿文件夹 " + common::shown_path(root), book.error());
    Look walker{names, out, each};
    if (auto f = walker.folder(*book, "")) return f;
    if (!base) break;
    const auto doubted = doubted_removals(out, *base);
    if (doubted.empty() && !suddenly_empty(root, out, *base)) break;
    if (look < kLooks) continue;
    const std::set<std::string_view> keep(doubted.begin(), doubted.end());
    for (const auto& d : base->dirs)
      if (keep.contains(d)) out.manifest.dirs.push_back(d);
    for (const auto& f : base->files)
      if (keep.contains(f.path)) out.manifest.files.push_back(f);
    if (suddenly_empty(root, out, *base))
      return Failure{"sync.book_in_doubt", "这次读书稿「" + common::shown_path(root) +
                                                "」时它忽然是空的，像是文件夹正被换动，这一趟没有备份它：等一会儿再备份。"};
    break;
  }
  std::sort(out.in_doubt.begin(), out.in_doubt.end());
  std::sort(out.skipped.begin(), out.skipped.end());
  std::sort(out.manifest.dirs.begin(), out.manifest.dirs.end());
  std::sort(out.manifest.files.begin(), out.manifest.files.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  return std::nullopt;
}

std::string head_of(const Key& book_key, const Manifest& manifest) {
  return mac_hex(book_key.derive("name"), manifest.text());
}

std::optional<Failure> land_book(const fs::path& dest, const Manifest& manifest, const Key& book_key, Landing& out) {
  out = Landing{};
  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) return io_failure("建书稿文件夹", common::Error::sys(ec.value()));
  tessomar_common::Result<common::Folder> book = common::Folder::open(dest);
  if (!book) return io_failure("打开书稿文件夹", book.error());
  for (const auto& d : manifest.dirs) {
    if (auto dir = book->make_below(d); !dir) return io_failure("建「" + d + "」", dir.error());
  }
  for (const auto& f : manifest.files) {
    auto bytes = fetch(book_key, f);
    if (!bytes) {
      if (f.path == kProjectRecord) return Failure{"sync.blob_missing", "云上这本书的项目记录缺了或核验不过。"};
      out.damaged.push_back(f.path);
      continue;
    }
    if (auto s = book->write(f.path, *bytes, false); !s) return io_failure("写入「" + f.path + "」", s.error());
  }
  // The folder is the caller's own until it is given its name: one flush of its volume puts every
  // file on stable storage before that, where a flush per file made a restore of small books wait
  // on the disk a thousand times.
  if (platform::sync_volume(dest.c_str()) != 0) return io_failure("写入「" + dest.filename().string() + "」", common::Error::sys(errno));
  return std::nullopt;
}

std::optional<Failure> merge_into(const fs::path& root, const MergePlan& plan, const Manifest& local, const std::string& head,
                                  const Key& book_key, const BesideTitle& beside_title, bool damage_stops, Landing& out) {
  out = Landing{};
  // Every blob is fetched and checked before the first file changes.
  const auto gather = [&](const std::vector<FileEntry>& entries) {
    std::vector<std::pair<const FileEntry*, std::string>> got;
    for (const FileEntry& f : entries) {
      if (auto bytes = fetch(book_key, f)) {
        got.emplace_back(&f, std::move(*bytes));
      } else {
        out.damaged.push_back(f.path);
      }
    }
    return got;
  };
  const auto take = gather(plan.take);
  const auto beside = gather(plan.beside);
  if (damage_stops && !out.damaged.empty()) {
    std::string names;
    for (const auto& d : out.damaged) names += (names.empty() ? "「" : "、「") + d + "」";
    return Failure{"sync.blob_missing", "云上这本书有文件的内容缺了或核验不过：" + names + "。这一趟没有动它。"};
  }
  if (plan.brings_nothing()) return std::nullopt;
  // The heads of earlier merges that were stopped stay named: each may have put a file beside a card.
  std::vector<std::string> heads = unfinished_heads(root);
  if (std::find(heads.begin(), heads.end(), head) == heads.end()) heads.push_back(head);
  if (auto s = write_below(root, kPullMark, Json{{"head", head}, {"heads", heads}}.dump() + "\n"); !s)
    return io_failure("记下取回进度", s.error());
  for (const auto& d : plan.make_dirs) {
    if (auto dir = make_folders_below(root, d); !dir) return io_failure("建「" + d + "」", dir.error());
  }
  for (const auto& [f, bytes] : take)
    if (auto s = write_below(root, f->path, bytes); !s) return io_failure("写入「" + f->path + "」", s.error());
  for (const auto& rel : plan.remove) remove_below(root, rel, false);
  hold_at("merge");
  if (!beside.empty()) {
    const Key names = book_key.derive("name");
    // The project takes in what came in, and places each other version right after its card.
    auto project = tessomar_project::Project::open_impl(root, false);
    for (const auto& [f, bytes] : beside) {
      // Put there by a run that was stopped before it could tell the author: told now.
      if (auto held = held_beside(local, f->path, names, bytes)) {
        out.beside.emplace_back(f->path, std::move(*held));
        continue;
      }
      std::string made;
      std::optional<tessomar_project::model::Card> card;
      if (project && common::utf8::is_valid(bytes)) card = card_at(*project, f->path);
      if (card) {
        auto id = project->add_card_after(card->id, beside_title(card->title), bytes, false, card->format);
        if (id) {
          if (auto rel = project->node_rel_path(*id)) made = std::string(*rel);
        }
      }
      if (made.empty())
        if (auto failure = write_beside_file(root, f->path, bytes, beside_title, made)) return failure;
      out.beside.emplace_back(f->path, made);
    }
  }
  for (const auto& d : plan.drop_dirs) remove_below(root, d, true);
  // Opening the book records every card on disk in its structure file, as the application does.
  if (plan.structure_short) (void)tessomar_project::Project::open_impl(root, false);
  return std::nullopt;
}

void finish_update(const fs::path& root) { remove_below(root, kPullMark, false); }

std::vector<std::pair<std::string, std::string>> beside_left_by(const MergePlan& plan, const Manifest& local,
                                                                const Key& book_key) {
  std::vector<std::pair<std::string, std::string>> out;
  const Key names = book_key.derive("name");
  for (const FileEntry& f : plan.beside) {
    auto bytes = fetch(book_key, f);
    if (!bytes) continue;
    if (auto held = held_beside(local, f.path, names, *bytes)) out.emplace_back(f.path, std::move(*held));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> kept_beside_elsewhere(const Manifest& base, const Manifest& local,
                                                                      const Manifest& remote, const Key& book_key) {
  std::map<std::string_view, const FileEntry*> was, here;
  for (const FileEntry& f : base.files) was.emplace(f.path, &f);
  for (const FileEntry& f : local.files) here.emplace(f.path, &f);
  const Key names = book_key.derive("name");
  // What this computer last shared of each card the cloud changed since, as the other computer
  // would have written it beside its own (a new card holds its text in canonical form).
  std::map<std::string_view, std::pair<std::string, std::optional<std::string>>> shared;
  for (const FileEntry& f : remote.files) {
    const auto w = was.find(f.path);
    if (w == was.end() || w->second->blob == f.blob) continue;
    shared.emplace(f.path, std::pair{w->second->blob, std::optional<std::string>()});
  }
  std::vector<std::pair<std::string, std::string>> out;
  if (shared.empty()) return out;
  for (const FileEntry& k : remote.files) {
    if (was.contains(k.path)) continue;
    // New since both last met, and not a file of this computer's own by that name.
    const auto h = here.find(k.path);
    if (h != here.end() && h->second->blob != k.blob) continue;
    for (auto& [card, text] : shared) {
      if (card == k.path || parent_of(card) != parent_of(k.path)) continue;
      auto& [blob, canonical_blob] = text;
      if (!canonical_blob) {
        const auto bytes = get_blob(book_key, blob);
        canonical_blob = bytes ? mac_hex(names, tessomar_project::format::canonical(*bytes)) : std::string();
      }
      if (k.blob == blob || k.blob == *canonical_blob) {
        out.emplace_back(std::string(card), k.path);
        break;
      }
    }
  }
  return out;
}

namespace {

// sweep_book in the held folder `dir`, at `rel` in the book ("" for the root), and the folders
// below it, each opened from the one above without following a link.
void sweep_folder(const common::Folder& dir, const std::string& rel, int depth) {
  auto names = dir.names();
  if (!names || depth > 64) return;
  std::set<std::string> targets;  // names whose temporaries go
  for (const std::string& name : *names) {
    const std::string at = rel.empty() ? name : rel + "/" + name;
    const bool in_meta = at == ".tessomar" || at.starts_with(".tessomar/");
    struct stat st{};
    if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      if (in_meta && at != ".tessomar" && !meta_travels(at.substr(10), true)) continue;
      if (auto inner = dir.open_below(name)) sweep_folder(*inner, at, depth + 1);
      continue;
    }
    const auto target = partial_write_of(name);
    if (!target || !S_ISREG(st.st_mode)) continue;
    const std::string made = rel.empty() ? std::string(*target) : rel + "/" + std::string(*target);
    bool ours = false;
    if (made == kPullMark) {
      ours = true;
    } else if (in_meta) {
      ours = meta_travels(made.substr(10), false);
    } else {
      // A name of the author's that merely looks like a temporary stays: only one beside the file
      // it was making, or one of a card, is a write of ours.
      ours = tessomar_project::model::is_card_file(*target) || dir.has(*target);
    }
    if (ours) targets.emplace(*target);
  }
  for (const std::string& name : targets) common::remove_orphaned_temps(dir, name);
}

}  // namespace

void sweep_book(const fs::path& root) {
  if (auto book = common::Folder::open(root)) sweep_folder(*book, "", 0);
}

std::vector<std::string> unfinished_heads(const fs::path& root) {
  std::vector<std::string> out;
  auto bytes = common::read_bounded(root / kPullMark, common::file_bound::kRecord);
  const std::optional<Json> read = bytes ? common::strict_json::parse_record<Json>(*bytes) : std::nullopt;
  if (!read || !read->is_object()) return out;
  const Json& j = *read;
  // Marks written before the list name one head.
  if (j.value("heads", Json()).is_array()) {
    for (const Json& h : j.at("heads"))
      if (h.is_string()) out.push_back(h.get<std::string>());
  } else if (j.value("head", Json()).is_string()) {
    out.push_back(j.at("head").get<std::string>());
  }
  return out;
}

std::optional<std::string> unfinished_update(const fs::path& root) {
  auto bytes = common::read_bounded(root / kPullMark, common::file_bound::kRecord);
  if (!bytes) return std::nullopt;
  // A mark nested past the strict reader's bound is a damaged one.
  const std::optional<Json> read = common::strict_json::parse_record<Json>(*bytes);
  if (!read) return std::string();
  const Json& j = *read;
  return j.is_object() && j.value("head", Json()).is_string() ? j.at("head").get<std::string>() : std::string();
}

void remove_tree(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace tessomar_standin::cloud
