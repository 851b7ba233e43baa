#include "project/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <limits>
#include <utility>

#include "common/fd.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/parallel.h"
#include "common/prefault.h"
#include "common/utf8.h"
#include "project/ignore.h"
#include "project/names.h"
#include "platform/fs.h"

namespace tessomar_project::walk {

namespace {

namespace utf8 = tessomar_common::utf8;
using ignore::IgnoreList;
using tessomar_common::Fd;
using ignore::Verdict;

constexpr std::string_view kBodyName = "_.md";

// Folders of version control and of the project's own records: never project folders, whatever an
// ignore list re-includes ("!*/" and the like would otherwise list a repository's objects, or
// cards in the card trash).
bool never_walked(std::string_view name) { return name == ".git" || name == ".jj" || name == ".tessomar"; }

Fd open_dir_at(int parent, const char* name) {
  return Fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The content of an ignore file: a regular file of a reasonable size, not a link. Anything else
// reads as nothing.
std::optional<std::string> read_ignore_file(int dir, const char* name) {
  tessomar_common::Result<std::string> text =
      tessomar_common::read_bounded_at(dir, name, tessomar_common::file_bound::kRecord, name);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

// A repository mark: an entry `.git` or `.jj` of any type, links followed.
bool marks_repo(int dir) {
  return ::faccessat(dir, ".git", F_OK, 0) == 0 || ::faccessat(dir, ".jj", F_OK, 0) == 0;
}

// The path as text without trailing slashes ("/" stays "/").
std::string clean(const fs::path& path) {
  std::string s = path.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string join(std::string_view root, std::string_view rel) {
  std::string abs;
  abs.reserve(root.size() + 1 + rel.size());
  abs = root;
  if (abs.empty() || abs.back() != '/') abs.push_back('/');
  abs.append(rel);
  return abs;
}

// One folder's listing, read whole before any entry is handled: its ignore files and repository
// mark must be known before its entries are judged.
struct Listing {
  struct Entry {
    std::size_t off;
    std::size_t len;
    unsigned char type;
  };
  std::string names;  // NUL-separated
  std::vector<Entry> entries;

  const char* name(const Entry& e) const { return names.data() + e.off; }
  const Entry* find(std::string_view wanted) const {
    for (const Entry& e : entries)
      if (std::string_view(name(e), e.len) == wanted) return &e;
    return nullptr;
  }
};

// Ignore lists in force for the folder being listed and its ancestors.
struct Frame {
  std::size_t base = 0;  // length of the folder's rel plus its "/" (0 for the project root)
  std::optional<IgnoreList> dot_ignore;
  std::optional<IgnoreList> git_ignore;
  bool has_git = false;      // the folder itself marks a repository
  bool inside_repo = false;  // it or a folder above it does
};

// A folder's frame and those of the folders above it, shared by the folders below it, which may be
// listed on other threads.
struct FrameChain {
  Frame frame;
  std::shared_ptr<const FrameChain> up;
  bool any_list = false;  // this frame or one above holds a list
};

std::shared_ptr<const FrameChain> chained(Frame frame, std::shared_ptr<const FrameChain> up) {
  auto link = std::make_shared<FrameChain>();
  link->any_list = frame.dot_ignore || frame.git_ignore || (up && up->any_list);
  link->frame = std::move(frame);
  link->up = std::move(up);
  return link;
}

// The verdict on the entry `rel` (relative to the project root) of the folder whose frames are
// `chain`: the nearest `.ignore` list with a verdict, else the nearest `.gitignore` list with one,
// where `.gitignore` lists count only inside a repository and not above the root of the innermost
// one.
Verdict decide(const FrameChain* chain, std::string_view rel, bool is_dir) {
  Verdict dot = Verdict::none;
  Verdict git = Verdict::none;
  bool any_repo = chain->frame.inside_repo;
  bool past_repo_root = false;
  for (const FrameChain* link = chain; link != nullptr; link = link->up.get()) {
    const Frame& f = link->frame;
    std::string_view here = rel.substr(f.base);
    if (dot == Verdict::none && f.dot_ignore) dot = f.dot_ignore->matched(here, is_dir);
    if (any_repo && !past_repo_root && git == Verdict::none && f.git_ignore)
      git = f.git_ignore->matched(here, is_dir);
    past_repo_root = past_repo_root || f.has_git;
  }
  return dot != Verdict::none ? dot : git;
}

// Folders past which a walk's listing threads held enough to hand back (see Walker::result).
constexpr std::size_t kFoldersToTrim = 256;

class Walker {
 public:
  // `above` are the frames of the folders above the start, applied as a whole walk from the
  // project root would apply them; `above_repo` tells whether a folder above the start marks a
  // repository.
  Walker(std::string root, bool above_repo, std::shared_ptr<const FrameChain> above)
      : root_(std::move(root)), above_repo_(above_repo), above_(std::move(above)) {}

  // Walks the folder open at `fd`, whose relative path is `rel`, listing the folder itself as a
  // node when `list_self` is set. The folders are listed on the pool, each as soon as its parent
  // has opened it; the order of the nodes is the one a listing folder by folder, depth first,
  // gives.
  void run(Fd fd, std::string rel, bool list_self) {
    list_self_ = list_self;
    Folder& start = folders_.emplace_back();
    start.rel = std::move(rel);
    start.opened = std::move(fd);
    tessomar_common::TaskQueue queue;
    queue.add([this, &queue, &start] { list(queue, start, above_, true); });
    queue.run(tessomar_common::usable_cores());
  }

  // The nodes, built once into a list sized for all of them; card files stated when `stat` is set.
  std::vector<FsNode> result(bool stat) {
    // Each card's node takes its path straight from its folder's path and its name in the
    // folder's list: laying out a block of every path first, to copy each again into its node,
    // held the open up as long again.
    std::size_t room = 0, count = 0;
    for (const Folder& f : folders_) {
      room += f.files * (f.rel.size() + 1) + f.paths.size();
      count += f.files;
    }
    std::vector<const Folder*> folders;
    folders.reserve(folders_.size());
    list_folders(folders_.front(), list_self_, folders);

    std::vector<FsNode> out;
    out.reserve(folders.size() + count);
    tessomar_common::prefault(out.data(), out.capacity() * sizeof(FsNode));
    // The paths' texts too, which come from the free end of this thread's heap.
    tessomar_common::warm_heap(room + 24 * count);
    for (const Folder* f : folders) {
      FsNode& n = node(out, f->rel, true);
      if (!f->body.empty()) n.body_file = join(root_, f->body);
    }
    const std::size_t first_file = out.size();
    std::string raw;
    add_files(folders_.front(), out, raw);
    for (Folder& f : folders_) {
      std::string().swap(f.paths);
      std::vector<Folder::Entry>().swap(f.entries);
    }
    // What the listing threads held sits in their own heaps, where nothing this thread lays out
    // can reuse it: a large walk hands it back.
    if (folders_.size() > kFoldersToTrim) ::malloc_trim(0);
    if (stat) stat_files(out, first_file);
    return out;
  }

  // What was left out for a name that is not UTF-8, sorted: the folders were listed on several
  // threads.
  Unnamed unnamed() {
    std::sort(unnamed_.begin(), unnamed_.end());
    return std::move(unnamed_);
  }
  // The links to folders left out, sorted.
  Linked linked() {
    std::sort(linked_.begin(), linked_.end());
    return std::move(linked_);
  }

 private:
  // One folder as listed: its entries that become nodes, in the order listed.
  struct Folder {
    std::string name;  // in its parent
    std::string rel;   // relative to the project root
    Fd opened;         // until listed
    std::string body;  // relative path of its `_.md`, when kept
    std::string paths;  // its card files' names, NUL-separated
    std::size_t files = 0;  // how many
    struct Entry {
      std::size_t name_off;  // of a card file in `paths`
      Folder* folder;        // or a folder, listed on its own
    };
    std::vector<Entry> entries;
  };

  // A listing buffer per thread.
  struct Scratch {
    Listing listing;
    std::vector<char> dents = std::vector<char>(64 * 1024);
    std::string rel;
  };

  static void read_listing(int fd, Scratch& scratch) {
    Listing& out = scratch.listing;
    out.names.clear();
    out.entries.clear();
    for (;;) {
      ssize_t n = ::getdents64(fd, scratch.dents.data(), scratch.dents.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the end, or an unreadable folder: keep what was read
      for (ssize_t pos = 0; pos < n;) {
        auto* d = reinterpret_cast<const struct dirent64*>(scratch.dents.data() + pos);
        pos += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        std::size_t len = std::strlen(name);
        out.entries.push_back({out.names.size(), len, d->d_type});
        out.names.append(name, len + 1);
      }
    }
  }

  Frame frame_of(int fd, const Listing& listing, const Folder& folder, const FrameChain* up, bool start) const {
    Frame f{};
    f.base = folder.rel.empty() ? 0 : folder.rel.size() + 1;
    for (std::string_view mark : {".git", ".jj"}) {
      const Listing::Entry* e = listing.find(mark);
      if (e == nullptr) continue;
      // A link counts only when it leads somewhere.
      if (e->type != DT_LNK || ::faccessat(fd, listing.name(*e), F_OK, 0) == 0) f.has_git = true;
    }
    bool above = start ? above_repo_ : up->frame.inside_repo;
    f.inside_repo = above || f.has_git;
    if (listing.find(".ignore") != nullptr) {
      if (auto text = read_ignore_file(fd, ".ignore")) f.dot_ignore = IgnoreList::parse(*text);
    }
    if (f.inside_repo && listing.find(".gitignore") != nullptr) {
      if (auto text = read_ignore_file(fd, ".gitignore")) f.git_ignore = IgnoreList::parse(*text);
    }
    return f;
  }

  // Whether the entry at `rel` is left out: an ignore verdict, or a hidden name without a
  // whitelist verdict.
  static bool excluded(const FrameChain* chain, std::string_view rel, std::string_view name, bool is_dir) {
    if (chain->any_list) {
      Verdict v = decide(chain, rel, is_dir);
      if (v != Verdict::none) return v == Verdict::ignore;
    }
    return name[0] == '.';
  }

  // Lists `folder`, opened by now, and queues its subfolders, each to be opened from this folder's
  // descriptor (never through a link) and listed with this folder's frames.
  void list(tessomar_common::TaskQueue& queue, Folder& folder, const std::shared_ptr<const FrameChain>& up,
            bool start) {
    thread_local Scratch scratch;
    Fd fd = std::move(folder.opened);
    if (!fd.valid()) return;
    read_listing(fd.get(), scratch);
    const Listing& listing = scratch.listing;
    std::shared_ptr<const FrameChain> chain = chained(frame_of(fd.get(), listing, folder, up.get(), start), up);
    std::shared_ptr<Fd> shared_fd;
    std::string& rel = scratch.rel;
    for (const Listing::Entry& e : listing.entries) {
      std::string_view name(listing.name(e), e.len);
      // The folder's descriptor, shared with its subfolders' tasks once the first one is queued.
      const int dir = shared_fd ? shared_fd->get() : fd.get();
      bool is_dir = e.type == DT_DIR;
      bool is_link = e.type == DT_LNK;
      if (e.type == DT_UNKNOWN) {
        struct stat st{};
        if (::fstatat(dir, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        is_dir = S_ISDIR(st.st_mode);
        is_link = S_ISLNK(st.st_mode);
      }
      if (is_dir && never_walked(name)) continue;
      const bool named = utf8::is_valid(name);
      bool body = false;
      if (!is_dir) {
        // Only card files and folder bodies are kept, so other names need no ignore test. A name
        // that is not UTF-8 is judged by its extension, which is plain ASCII.
        body = name == kBodyName;
        if (!body && !model::is_card_file(named ? std::string(name) : utf8::lossy(name))) {
          // A link to a folder is not walked; the author is told it was left out.
          if (is_link && named) note_folder_link(dir, folder, chain.get(), name);
          continue;
        }
      }
      rel = folder.rel;
      if (!rel.empty()) rel.push_back('/');
      rel.append(name);
      if (excluded(chain.get(), rel, name, is_dir)) continue;
      // No recorded path can name it, so it is no node; the author is told it was left out.
      if (!named) {
        add_unnamed(utf8::lossy(rel));
        continue;
      }
      if (is_dir) {
        Folder* child = add_folder(name, rel);
        folder.entries.push_back({0, child});
        if (!shared_fd) shared_fd = std::make_shared<Fd>(std::move(fd));
        queue.add([this, &queue, child, parent = shared_fd, chain]() mutable {
          Fd opened = open_dir_at(parent->get(), child->name.c_str());
          parent.reset();
          child->opened = std::move(opened);
          list(queue, *child, chain, false);
        });
      } else if (body) {
        folder.body = rel;
      } else {
        folder.entries.push_back({folder.paths.size(), nullptr});
        ++folder.files;
        folder.paths.append(name);
        folder.paths.push_back('\0');
      }
    }
  }

  Folder* add_folder(std::string_view name, std::string_view rel) {
    std::lock_guard lock(mutex_);
    Folder& f = folders_.emplace_back();
    f.name = name;
    f.rel = rel;
    return &f;
  }

  void add_unnamed(std::string shown) {
    std::lock_guard lock(mutex_);
    unnamed_.push_back(std::move(shown));
  }
  void add_linked(std::string rel) {
    std::lock_guard lock(mutex_);
    linked_.push_back(std::move(rel));
  }

  // Notes the link `name` of `folder` when it leads to a folder (stat follows it, reading nothing)
  // and is neither hidden nor ignored.
  void note_folder_link(int fd, const Folder& folder, const FrameChain* chain, std::string_view name) {
    struct stat target{};
    if (::fstatat(fd, std::string(name).c_str(), &target, 0) != 0 || !S_ISDIR(target.st_mode)) return;
    std::string rel = folder.rel;
    if (!rel.empty()) rel.push_back('/');
    rel.append(name);
    if (!excluded(chain, rel, name, true)) add_linked(std::move(rel));
  }

  // The folders depth first, each before what it holds.
  static void list_folders(const Folder& folder, bool list_self, std::vector<const Folder*>& folders) {
    if (list_self) folders.push_back(&folder);
    for (const Folder::Entry& e : folder.entries)
      if (e.folder) list_folders(*e.folder, true, folders);
  }

  // The nodes of the card files under `folder` in the order met, depth first; `raw` is scratch.
  void add_files(const Folder& folder, std::vector<FsNode>& out, std::string& raw) const {
    for (const Folder::Entry& e : folder.entries) {
      if (e.folder) {
        add_files(*e.folder, out, raw);
        continue;
      }
      raw = folder.rel;
      if (!raw.empty()) raw.push_back('/');
      raw.append(folder.paths.data() + e.name_off);
      node(out, raw, false);
    }
  }

  FsNode& node(std::vector<FsNode>& out, std::string_view rel, bool is_dir) const {
    FsNode& n = out.emplace_back();
    n.rel = rel;
    n.is_dir = is_dir;
    return n;
  }

  // One stat per card, the walk's main cost in a large project, on the pool.
  void stat_files(std::vector<FsNode>& out, std::size_t first_file) const {
    // A lookup of the whole absolute path per card cost more than the stat itself: each card is
    // stated by name in its folder, opened once per batch.
    const std::size_t cores = tessomar_common::usable_cores();
    auto rel_of = [&](std::size_t k) { return std::string_view(out[first_file + k].rel); };
    std::vector<FolderRun> batches = folder_runs(out.size() - first_file, rel_of, cores);
    tessomar_common::parallel_for(batches.size(), cores, [&](std::size_t b) {
      const FolderRun& batch = batches[b];
      std::string_view first = rel_of(batch.first);
      // Held from the root without following a link: a folder swapped for one meanwhile never
      // lends its cards the sizes and times of files outside.
      tessomar_common::Result<Fd> held = tessomar_common::open_folder_below(root_, first.substr(0, batch.dir_len));
      if (!held) return;
      const Fd dir = std::move(*held);
      std::size_t skip = batch.dir_len == 0 ? 0 : batch.dir_len + 1;
      std::string name;
      for (std::size_t k = batch.first; k < batch.first + batch.count; ++k) {
        name.assign(rel_of(k).substr(skip));
        struct stat st{};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        stamp(out[first_file + k], st);
      }
    });
  }

  std::string root_;
  bool above_repo_;
  std::shared_ptr<const FrameChain> above_;
  bool list_self_ = false;
  std::mutex mutex_;
  std::deque<Folder> folders_;  // the start first; growing keeps references valid
  Unnamed unnamed_;
  Linked linked_;
};

// The folder at `root`/`parts...`, opened without following a link below `root`, with `at` called
// on each folder from the root down (the root included) before the next part is opened.
template <class Visit>
Fd open_down(const std::string& root, const std::vector<std::string>& parts, Visit&& at) {
  Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; fd.valid(); ++i) {
    at(fd.get(), i);
    if (i == parts.size()) break;
    fd = open_dir_at(fd.get(), parts[i].c_str());
  }
  return fd;
}

// Whether a folder strictly above `dir` marks a repository.
bool repo_above(const std::string& dir) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(dir), ec).lexically_normal();
  if (ec) return false;
  for (fs::path up = p.parent_path();; up = up.parent_path()) {
    Fd fd(::open(up.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid() && marks_repo(fd.get())) return true;
    if (up == up.parent_path()) return false;
  }
}

// The components of a relative path, or none when one is empty, "." or "..", is not UTF-8 (no node
// has such a path), or names a folder that is never walked.
std::optional<std::vector<std::string>> split_rel(std::string_view rel) {
  std::vector<std::string> parts;
  if (rel.empty()) return parts;
  for (;;) {
    std::size_t slash = rel.find('/');
    std::string_view part = rel.substr(0, slash);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos ||
        !utf8::is_valid(part) || never_walked(part))
      return std::nullopt;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) return parts;
    rel.remove_prefix(slash + 1);
  }
}

std::vector<FsNode> collect_parts(const std::string& root, const std::vector<std::string>& parts,
                                  bool list_start, std::shared_ptr<const FrameChain> above_frames,
                                  const std::function<bool()>& listed, Unnamed* unnamed, Linked* linked) {
  bool above = repo_above(root);
  Fd start = open_down(root, parts, [&](int fd, std::size_t i) {
    if (i < parts.size() && marks_repo(fd)) above = true;
  });
  if (!start.valid()) return {};
  std::string rel;
  for (const std::string& p : parts) {
    if (!rel.empty()) rel.push_back('/');
    rel.append(p);
  }
  if (parts.empty()) list_start = false;  // the project root is never a node
  Walker walker(root, above, std::move(above_frames));
  walker.run(std::move(start), std::move(rel), list_start);
  bool stat = listed ? listed() : true;
  std::vector<FsNode> out = walker.result(stat);
  if (unnamed) *unnamed = walker.unnamed();
  if (linked) *linked = walker.linked();
  return out;
}

}  // namespace

std::string_view parent_part(std::string_view rel) {
  std::size_t slash = rel.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return {};
  return rel.substr(0, slash);
}

std::string parent_of(std::string_view rel) { return std::string(parent_part(rel)); }

std::vector<FolderRun> folder_runs(std::size_t count, const std::function<std::string_view(std::size_t)>& path_of,
                                   std::size_t threads) {
  const std::size_t most = std::clamp<std::size_t>(count / (std::max<std::size_t>(threads, 1) * 16 * 4), 1, 64);
  std::vector<FolderRun> runs;
  std::string_view run_dir;
  for (std::size_t k = 0; k < count; ++k) {
    std::string_view dir = parent_part(path_of(k));
    if (!runs.empty() && runs.back().count < most && dir == run_dir) {
      ++runs.back().count;
    } else {
      runs.push_back({k, 1, dir.size()});
      run_dir = dir;
    }
  }
  return runs;
}

std::string abs_path(std::string_view root, std::string_view rel) { return join(root, rel); }

bool walkable_rel(std::string_view rel) {
  std::optional<std::vector<std::string>> parts = split_rel(rel);
  return parts && !parts->empty();
}

namespace {

std::vector<FsNode> collect_with(const fs::path& root, const fs::path& start, bool list_start,
                                 const std::function<bool()>& listed, Unnamed* unnamed, Linked* linked) {
  if (unnamed) unnamed->clear();
  if (linked) linked->clear();
  std::string r = clean(root);
  fs::path rel = fs::path(clean(start)).lexically_relative(r);
  if (rel.empty()) return {};
  std::vector<std::string> parts;
  for (const fs::path& c : rel) {
    if (c == ".") continue;
    if (c == ".." || c.empty() || !utf8::is_valid(c.native())) return {};
    parts.push_back(c.string());
  }
  return collect_parts(r, parts, list_start, nullptr, listed, unnamed, linked);
}

}  // namespace

std::vector<FsNode> collect(const fs::path& root, const fs::path& start, bool list_start) {
  return collect_with(root, start, list_start, nullptr, nullptr, nullptr);
}

std::vector<FsNode> walk(const fs::path& root, Unnamed* unnamed, Linked* linked) {
  return collect_with(root, root, false, nullptr, unnamed, linked);
}

std::vector<FsNode> walk(const fs::path& root, const std::function<bool()>& listed, Unnamed* unnamed, Linked* linked) {
  return collect_with(root, root, false, listed, unnamed, linked);
}

std::vector<FsNode> walk_subtree(const fs::path& root, std::string_view rel, Unnamed* unnamed, Linked* linked) {
  if (unnamed) unnamed->clear();
  if (linked) linked->clear();
  auto parts = split_rel(rel);
  if (!parts || parts->empty()) return {};
  std::string r = clean(root);

  // The lists of the project root and of the folders down to the subtree's parent. `.gitignore`
  // lists count from the first folder at or below the root that marks a repository; a later mark
  // discards those gathered above it.
  std::vector<Frame> frames;
  bool in_repo = false;
  std::size_t base = 0;
  Fd sub = open_down(r, *parts, [&](int fd, std::size_t i) {
    if (marks_repo(fd)) {
      for (Frame& f : frames) f.git_ignore.reset();
      in_repo = true;
    }
    if (i == parts->size()) return;  // the subtree's own files are read by the walk
    Frame f;
    f.base = base;
    base += (*parts)[i].size() + 1;
    if (auto text = read_ignore_file(fd, ".ignore")) f.dot_ignore = IgnoreList::parse(*text);
    if (in_repo) {
      if (auto text = read_ignore_file(fd, ".gitignore")) f.git_ignore = IgnoreList::parse(*text);
    }
    f.inside_repo = in_repo;
    frames.push_back(std::move(f));
  });
  if (!sub.valid()) return {};
  sub = Fd();

  // A subtree that a whole walk would not enter (it, or a folder above it, is ignored) has no
  // nodes. Its start is not tested for a hidden name.
  std::string prefix;
  std::shared_ptr<const FrameChain> chain;
  for (std::size_t k = 0; k < parts->size(); ++k) {
    if (k > 0) prefix.push_back('/');
    prefix.append((*parts)[k]);
    chain = chained(std::move(frames[k]), std::move(chain));
    if (decide(chain.get(), prefix, true) == Verdict::ignore) return {};
  }
  return collect_parts(r, *parts, true, std::move(chain), nullptr, unnamed, linked);
}

std::optional<FsNode> leaf_node(std::string rel, std::string abs, const struct stat& meta) {
  if (!split_rel(parent_of(rel))) return std::nullopt;
  std::string_view name = abs;
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  if (!utf8::is_valid(name) || name == kBodyName || !model::is_card_file(name)) return std::nullopt;
  FsNode n;
  n.rel = std::move(rel);
  stamp(n, meta);
  return n;
}

std::optional<std::uint64_t> mtime_ns(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  auto sec = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (sec > (kMax - 999'999'999) / 1'000'000'000) return std::nullopt;
  return sec * 1'000'000'000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

void stamp(FsNode& node, const struct stat& meta) {
  node.bytes = static_cast<std::uint64_t>(meta.st_size);
  node.mtime = mtime_ns(meta);
  node.read_barred = !platform::may_read(meta);
}

}  // namespace tessomar_project::walk
