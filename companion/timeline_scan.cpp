#include "companion/timeline_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <unordered_set>

#include "common/fd.h"
#include "common/folder.h"
#include "common/fs.h"
#include "companion/git_handle.h"
#include "project/walk.h"

namespace tessomar_standin::timeline {

namespace {

namespace walk = tessomar_project::walk;
using tessomar_common::Error;

struct Item {
  std::string rel{};
  std::string abs{};
  std::optional<std::uint64_t> bytes{};
  std::optional<std::uint64_t> mtime{};
};

bool under(std::string_view rel, std::string_view folder) {
  return rel.size() > folder.size() && rel.compare(0, folder.size(), folder) == 0 && rel[folder.size()] == '/';
}

bool is_store_path(std::string_view rel) { return rel == ".tessomar" || under(rel, ".tessomar"); }

// A repository of its own below the project root; its files are that repository's business.
bool holds_repo(const std::string& abs) {
  return ::access((abs + "/.git").c_str(), F_OK) == 0 || ::access((abs + "/.jj").c_str(), F_OK) == 0;
}

std::uint64_t mtime_ns(const struct stat& st) {
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

// A cache entry whose time is zero was taken too close to a change to be trusted.
bool unchanged(const git_index_entry& e, std::uint64_t bytes, std::uint64_t mtime) {
  if (e.mtime.seconds == 0 && e.mtime.nanoseconds == 0) return false;
  if (bytes > kLargestItem || e.file_size != bytes) return false;
  return static_cast<std::int64_t>(e.mtime.seconds) == static_cast<std::int64_t>(mtime / 1'000'000'000u) &&
         e.mtime.nanoseconds == mtime % 1'000'000'000u;
}

struct Read {
  std::string bytes;
  struct stat st{};
  std::optional<Skip> skip;
  bool vanished = false;
};

Skip unreadable(const std::string& rel, std::string detail) {
  return Skip{rel, "unreadable", std::nullopt, std::nullopt, std::move(detail)};
}

// Reads the item through the project's held root: every folder on the way is opened from the one
// above without following a link, so what is read is the project's own file or a refusal (a
// folder swapped for a link a moment is left out, and the moment keeps what it held there).
Read read_item(const tessomar_common::Folder& root, const std::string& rel, const std::string& abs) {
  Read r;
  if (tessomar_common::is_cloud_placeholder(abs)) {
    r.skip = Skip{rel, "cloud_placeholder"};
    return r;
  }
  std::string name;
  auto dir = root.holding(rel, false, name);
  if (!dir) {
    const int err = dir.error().errnum();
    if (err == ENOENT) {
      r.vanished = true;
    } else {
      r.skip = unreadable(rel, err == ELOOP || err == ENOTDIR ? "所在的文件夹是符号链接，不跟随" : dir.error().to_string());
    }
    return r;
  }
  // Non-blocking, so a named pipe with a card name cannot hang the save.
  tessomar_common::Fd fd(::openat(dir->fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) {
      r.vanished = true;
    } else {
      r.skip = unreadable(rel, errno == ELOOP ? "符号链接，不跟随" : Error::sys(errno).to_string());
    }
    return r;
  }
  if (::fstat(fd.get(), &r.st) != 0) {
    r.skip = unreadable(rel, Error::sys(errno).to_string());
    return r;
  }
  if (!S_ISREG(r.st.st_mode)) {
    r.skip = unreadable(rel, "不是普通文件");
    return r;
  }
  auto size = static_cast<std::uint64_t>(r.st.st_size);
  if (size > kLargestItem) {
    r.skip = Skip{rel, "too_large", std::nullopt, size};
    return r;
  }
  if (r.st.st_nlink > 1) {
    r.skip = Skip{rel, "hard_link"};
    return r;
  }
  auto bytes = tessomar_common::read_bounded_fd(fd.get(), {kLargestItem, "版本里的文件"}, rel);
  if (!bytes) {
    r.skip = unreadable(rel, bytes.error().to_string());
    return r;
  }
  struct stat after{};
  if (::fstat(fd.get(), &after) != 0 || after.st_size != r.st.st_size || mtime_ns(after) != mtime_ns(r.st) ||
      bytes->size() != size) {
    r.skip = Skip{rel, "changed_while_reading"};
    return r;
  }
  r.bytes = std::move(*bytes);
  return r;
}

Result<git_oid> write_blob(git_repository* repo, const std::string& rel, std::string_view bytes) {
  git_oid id;
  if (git_blob_create_from_buffer(&id, repo, bytes.data(), bytes.size()) != 0) return git::fail("存不下 " + rel);
  return id;
}

tessomar_common::Status add_entry(git_index* index, git_index_entry& entry, const std::string& rel,
                                  const git_oid& id) {
  entry.path = rel.c_str();
  entry.mode = GIT_FILEMODE_BLOB;
  entry.id = id;
  if (git_index_add(index, &entry) != 0) return git::fail("记不下 " + rel);
  return {};
}

// The scan of one save: what was met, and what was left out.
class Scan {
 public:
  Scan(git_index* index, git_repository* repo, const tessomar_common::Folder& root)
      : index_(index), repo_(repo), root_(root) {
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    started_ = now.tv_sec;
  }

  tessomar_common::Status take(const Item& item) {
    const git_index_entry* cached = git_index_get_bypath(index_, item.rel.c_str(), 0);
    if (cached && item.bytes && item.mtime && unchanged(*cached, *item.bytes, *item.mtime)) {
      seen_.insert(item.rel);
      return {};
    }
    Read r = read_item(root_, item.rel, item.abs);
    if (r.vanished) return {};
    if (r.skip) {
      leave_out(std::move(*r.skip));
      return {};
    }
    auto id = write_blob(repo_, item.rel, r.bytes);
    if (!id) return std::move(id).error();
    git_index_entry entry{};
    // Smudged entries are read again next time: the file may change again within its second.
    if (r.st.st_mtim.tv_sec + 1 < started_) {
      entry.mtime = {static_cast<std::int32_t>(r.st.st_mtim.tv_sec), static_cast<std::uint32_t>(r.st.st_mtim.tv_nsec)};
      entry.ctime = {static_cast<std::int32_t>(r.st.st_ctim.tv_sec), static_cast<std::uint32_t>(r.st.st_ctim.tv_nsec)};
      entry.file_size = static_cast<std::uint32_t>(r.st.st_size);
      entry.dev = static_cast<std::uint32_t>(r.st.st_dev);
      entry.ino = static_cast<std::uint32_t>(r.st.st_ino);
    }
    if (auto added = add_entry(index_, entry, item.rel, *id); !added) return added;
    seen_.insert(item.rel);
    return {};
  }

  // Reports `skip`; what the index holds at its path, or under it, stays as it was.
  void leave_out(Skip skip) {
    std::size_t pos = 0;
    if (git_index_find(&pos, index_, skip.path.c_str()) == 0) {
      seen_.insert(skip.path);
      skip.kept_previous = true;
    } else if (std::string prefix = skip.path + "/"; git_index_find_prefix(&pos, index_, prefix.c_str()) == 0) {
      for (std::size_t n = git_index_entrycount(index_); pos < n; ++pos) {
        const git_index_entry* e = git_index_get_byindex(index_, pos);
        if (std::string_view(e->path).substr(0, prefix.size()) != prefix) break;
        seen_.insert(e->path);
        skip.kept_previous = true;
      }
    }
    skips_.push_back(std::move(skip));
  }

  // Removes from the index every item that was not met.
  tessomar_common::Status drop_unseen() {
    std::vector<std::string> gone;
    for (std::size_t i = 0, n = git_index_entrycount(index_); i < n; ++i) {
      const git_index_entry* e = git_index_get_byindex(index_, i);
      if (!seen_.count(e->path)) gone.emplace_back(e->path);
    }
    for (const std::string& path : gone) {
      if (git_index_remove(index_, path.c_str(), 0) != 0) return git::fail("删不掉缓存里的 " + path);
    }
    return {};
  }

  std::vector<Skip> skips() && { return std::move(skips_); }

 private:
  git_index* index_;
  git_repository* repo_;
  const tessomar_common::Folder& root_;
  std::time_t started_ = 0;
  std::unordered_set<std::string> seen_;
  std::vector<Skip> skips_;
};

}  // namespace

Result<std::vector<Skip>> scan_folder(git_index* index, git_repository* repo, const fs::path& root,
                                      const Excluded& excluded) {
  auto held = tessomar_common::Folder::open(root);
  if (!held) return std::move(held).error().wrap("读不了项目文件夹");
  Scan scan(index, repo, *held);
  std::vector<std::string> left_out;  // folders whose content stays out of the moment
  auto outside = [&](const std::string& rel) {
    if (is_store_path(rel)) return true;
    for (const std::string& folder : left_out)
      if (under(rel, folder)) return true;
    return false;
  };
  walk::Unnamed unnamed;
  walk::Linked linked;
  const std::vector<walk::FsNode> nodes = walk::walk(root, &unnamed, &linked);
  // What no path of a moment could name, since it could never be restored under its name.
  for (const std::string& shown : unnamed) {
    if (!outside(shown)) scan.leave_out(Skip{shown, "unrepresentable_name"});
  }
  // A folder that is a link when the walk meets it (one swapped for a link a moment among them) is
  // not followed: the moment keeps what it held there rather than losing those cards.
  for (const std::string& rel : linked) {
    if (outside(rel)) continue;
    left_out.push_back(rel);
    scan.leave_out(unreadable(rel, "符号链接，不跟随"));
  }
  // Folders come first in a walk, so every folder left out is known before the files.
  for (const walk::FsNode& node : nodes) {
    if (outside(node.rel)) continue;
    // Ignored as the repository itself ignores it: left out without a word, as the walk leaves out
    // what the project ignores.
    if (excluded && excluded(node.rel, node.is_dir)) {
      if (node.is_dir) left_out.push_back(node.rel);
      continue;
    }
    Item item{node.rel, node.abs_in(root.native()), node.bytes, node.mtime};
    if (node.is_dir) {
      if (holds_repo(item.abs)) {
        left_out.push_back(node.rel);
        scan.leave_out(Skip{node.rel, "nested_repo"});
        continue;
      }
      if (!node.body_file) continue;
      item = Item{node.rel + "/_.md", *node.body_file};
      if (excluded && excluded(item.rel, false)) continue;
      if (struct stat st{}; ::lstat(item.abs.c_str(), &st) == 0) {
        item.bytes = static_cast<std::uint64_t>(st.st_size);
        item.mtime = mtime_ns(st);
      }
    }
    if (auto taken = scan.take(item); !taken) return std::move(taken).error();
  }
  if (auto dropped = scan.drop_unseen(); !dropped) return std::move(dropped).error();
  return std::move(scan).skips();
}

Result<std::optional<Skip>> put_text(git_index* index, git_repository* repo, const fs::path& root,
                                     const std::string& rel, std::string_view text, const Excluded& excluded) {
  if (excluded && excluded(rel, false)) return std::optional<Skip>(Skip{rel, "ignored", ".gitignore"});
  // A path on disk that the project's walk does not list is one the project leaves out.
  if (tessomar_common::exists_nofollow(root / rel)) {
    std::string folder = walk::parent_of(rel);
    bool body = rel.substr(rel.rfind('/') + 1) == "_.md";
    bool listed = false;
    for (const walk::FsNode& node : folder.empty() ? walk::walk(root) : walk::walk_subtree(root, folder)) {
      if (body ? node.is_dir && node.rel == folder && node.body_file : !node.is_dir && node.rel == rel) {
        listed = true;
        break;
      }
    }
    if (!listed) {
      bool hidden = rel[0] == '.' || rel.find("/.") != std::string::npos;
      return std::optional<Skip>(Skip{rel, "ignored", hidden ? "隐藏名规则" : ".ignore / .gitignore"});
    }
  }
  auto id = write_blob(repo, rel, text);
  if (!id) return std::move(id).error();
  git_index_entry entry{};
  if (auto added = add_entry(index, entry, rel, *id); !added) return std::move(added).error();
  return std::optional<Skip>();
}

}  // namespace tessomar_standin::timeline
