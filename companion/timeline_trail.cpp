#include "companion/timeline_trail.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/parallel.h"
#include "companion/git_handle.h"

namespace tessomar_standin::timeline {

namespace {

using tessomar_common::Error;

// Threads reading trees while the commits are walked: past a few, they wait on the walk.
constexpr std::size_t kMostReaders = 4;

struct Walked {
  git_oid commit;
  git_oid tree;
  std::optional<git_oid> parent;
};

struct TrailEntry {
  git_oid id;
  unsigned mode = 0;
};

bool is_tree(unsigned mode) { return (mode & 0170000) == 0040000; }
// What git_tree_entry_type calls a blob: anything but a folder or a submodule.
bool is_blob(unsigned mode) { return !is_tree(mode) && (mode & 0170000) != 0160000; }

bool hex_oid(std::string_view text, git_oid& out) {
  if (text.size() < 40) return false;
  const std::string hex(text.substr(0, 40));
  return git_oid_fromstr(&out, hex.c_str()) == 0;
}

// The tree and first parent a commit's raw text names in its header.
bool parse_commit(std::string_view text, Walked& out) {
  constexpr std::string_view kTree = "tree ", kParent = "parent ";
  if (!text.starts_with(kTree) || !hex_oid(text.substr(kTree.size()), out.tree)) return false;
  std::size_t at = text.find('\n');
  if (at == std::string_view::npos) return false;
  const std::string_view next = text.substr(at + 1);
  git_oid parent;
  if (next.starts_with(kParent)) {
    if (!hex_oid(next.substr(kParent.size()), parent)) return false;
    out.parent = parent;
  }
  return true;
}

// The entry `name` of a tree's raw text: entries of "<octal mode> <name>\0<20-byte id>".
std::optional<TrailEntry> entry_in(std::string_view text, std::string_view name) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t space = text.find(' ', at);
    const std::size_t nul = space == std::string_view::npos ? space : text.find('\0', space);
    if (nul == std::string_view::npos || nul + 1 + GIT_OID_RAWSZ > text.size()) return std::nullopt;
    if (text.substr(space + 1, nul - space - 1) == name) {
      TrailEntry e;
      for (char c : text.substr(at, space - at)) e.mode = e.mode * 8 + static_cast<unsigned>(c - '0');
      std::memcpy(e.id.id, text.data() + nul + 1, GIT_OID_RAWSZ);
      return e;
    }
    at = nul + 1 + GIT_OID_RAWSZ;
  }
  return std::nullopt;
}

std::string_view raw_text(const git::OdbObject& object) {
  return {static_cast<const char*>(git_odb_object_data(object.get())), git_odb_object_size(object.get())};
}

std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const std::size_t slash = path.find('/', at);
    out.push_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) return out;
    at = slash + 1;
  }
}

// The entries found along the path in each tree read, by depth and tree id: moments that left a
// folder alone share its tree, which is then read once.
class Lookups {
 public:
  Lookups(std::string path, std::string objects) : path_(std::move(path)), parts_(parts_of(path_)), objects_(std::move(objects)) {}

  // The id of the item at the path in the tree `root`; none when there is no such file.
  Result<std::optional<git_oid>> item(const git_oid& root) {
    Result<git::Odb> odb = take_odb();
    if (!odb) return std::move(odb).error();
    Result<std::optional<git_oid>> found = walk(odb->get(), root);
    std::lock_guard<std::mutex> hold(lock_);
    spare_.push_back(std::move(*odb));
    return found;
  }

  Result<git::OdbObject> read(git_odb* odb, const git_oid& id, git_object_t type, const std::string& what) const {
    git_odb_object* raw = nullptr;
    if (git_odb_read(&raw, odb, &id) != 0) return git::fail(what);
    git::OdbObject object(raw);
    if (git_odb_object_type(object.get()) != type) return Error::msg(what);
    return object;
  }

  Result<git::Odb> take_odb() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!spare_.empty()) {
        git::Odb odb = std::move(spare_.back());
        spare_.pop_back();
        return odb;
      }
    }
    git_odb* raw = nullptr;
    if (git_odb_open(&raw, objects_.c_str()) != 0) return git::fail("打不开历史的对象库");
    return git::Odb(raw);
  }

 private:
  Result<std::optional<git_oid>> walk(git_odb* odb, git_oid tree) {
    for (std::size_t depth = 0; depth < parts_.size(); ++depth) {
      std::string key(reinterpret_cast<const char*>(tree.id), GIT_OID_RAWSZ);
      key += static_cast<char>(depth);
      std::optional<TrailEntry> entry;
      bool known = false;
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (auto it = seen_.find(key); it != seen_.end()) {
          entry = it->second;
          known = true;
        }
      }
      if (!known) {
        Result<git::OdbObject> object = read(odb, tree, GIT_OBJECT_TREE, "读不出时刻里的 " + path_);
        if (!object) return std::move(object).error();
        entry = entry_in(raw_text(*object), parts_[depth]);
        std::lock_guard<std::mutex> hold(lock_);
        seen_.emplace(std::move(key), entry);
      }
      if (!entry) return std::optional<git_oid>();
      if (depth + 1 == parts_.size()) return is_blob(entry->mode) ? std::optional<git_oid>(entry->id) : std::nullopt;
      if (!is_tree(entry->mode)) return std::optional<git_oid>();
      tree = entry->id;
    }
    return std::optional<git_oid>();
  }

  std::string path_;
  std::vector<std::string_view> parts_;  // of path_
  std::string objects_;
  std::mutex lock_;  // guards seen_ and spare_
  std::unordered_map<std::string, std::optional<TrailEntry>> seen_;
  std::vector<git::Odb> spare_;  // handles no thread is using
};

}  // namespace

Result<Trail> trail(const Store& store, const git_oid& tip, const std::string& path, std::size_t limit) {
  Lookups lookups(path, store.objects.string());
  Result<git::Odb> walker = lookups.take_odb();
  if (!walker) return std::move(walker).error();

  // The commits are walked here, one after another, while the workers read the trees of those
  // already walked; `lock` guards everything from `trees` to `failure`.
  std::mutex lock;
  std::condition_variable more_walked, more_read;
  std::vector<git_oid> trees;
  std::vector<std::optional<std::optional<git_oid>>> items;  // per moment once read: its item, if any
  std::size_t handed = 0;
  bool walked_all = false, stop = false;
  std::optional<Error> failure;
  auto work = [&] {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      more_walked.wait(held, [&] { return stop || handed < trees.size() || walked_all; });
      if (stop || handed == trees.size()) return;
      const std::size_t i = handed++;
      const git_oid tree = trees[i];
      held.unlock();
      Result<std::optional<git_oid>> item = lookups.item(tree);
      held.lock();
      if (item) {
        items[i] = *item;
      } else if (!failure) {
        failure = std::move(item).error();
      }
      more_read.notify_one();
    }
  };
  std::vector<std::thread> workers;
  const std::size_t helpers = std::clamp<std::size_t>(tessomar_common::usable_cores(), 2, kMostReaders);
  for (std::size_t t = 0; t < helpers; ++t) workers.emplace_back(work);
  auto finish = [&](auto answer) {
    {
      std::lock_guard<std::mutex> held(lock);
      stop = true;
    }
    more_walked.notify_all();
    for (std::thread& t : workers) t.join();
    return answer;
  };

  Trail out;
  std::vector<git_oid> commits;
  std::optional<git_oid> next = tip;
  std::size_t decided = 0;
  // Lists the moments whose item and whose parent's item have been read; true when the page is
  // full and one more moment would be listed.
  auto decide = [&]() {
    for (; decided < items.size() && items[decided]; ++decided) {
      const bool first = decided + 1 == items.size() && !next;
      if (!first && (decided + 1 == items.size() || !items[decided + 1])) return false;
      const std::optional<git_oid>& item = *items[decided];
      const std::optional<git_oid> before = first ? std::nullopt : *items[decided + 1];
      if (!item || (before && git_oid_equal(&*item, &*before))) continue;
      if (out.moments.size() == limit) {
        out.truncated = true;
        return true;
      }
      out.moments.push_back(commits[decided]);
    }
    return false;
  };
  while (next) {
    Result<git::OdbObject> commit = lookups.read(walker->get(), *next, GIT_OBJECT_COMMIT, "读不出更早的时刻");
    if (!commit) return finish(Result<Trail>(std::move(commit).error()));
    Walked w{*next, {}, std::nullopt};
    if (!parse_commit(raw_text(*commit), w)) return finish(Result<Trail>(Error::msg("读不出时刻 " + git::hex(*next))));
    commits.push_back(w.commit);
    next = w.parent;
    bool done = false;
    {
      std::lock_guard<std::mutex> held(lock);
      trees.push_back(w.tree);
      items.emplace_back();
      walked_all = !next;
      done = failure || decide();
    }
    if (done) break;
    more_walked.notify_one();
  }
  more_walked.notify_all();
  {
    std::unique_lock<std::mutex> held(lock);
    more_read.wait(held, [&] { return failure || decide() || decided == items.size(); });
  }
  if (failure) return finish(Result<Trail>(std::move(*failure)));
  return finish(Result<Trail>(std::move(out)));
}

}  // namespace tessomar_standin::timeline
