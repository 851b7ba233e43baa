#include "companion/lexical_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "project/project.h"

namespace tessomar_standin::lexical {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Folder;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

// How long a writer waits for another process's update or build of the same index.
constexpr auto kLockWait = std::chrono::seconds(10);

bool is_plain(const fs::path& path, mode_t kind) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

Status check_project(const fs::path& root) {
  // The index is written inside `.tessomar`, whose writes refuse a link there: told here in words.
  if (!is_plain(root / ".tessomar", S_IFDIR) || !tessomar_project::still_a_project(root)) {
    return Error::msg(fill("不是砚舟项目：{}", tessomar_common::shown_path(root)));
  }
  return {};
}

// The index's folder and the folder it is in, opened from the project's root one folder at a time
// without following a link, so that what is read and written through them stays in the project
// whatever is swapped in on the way.
struct Held {
  Folder base;
  Folder dir;
};
std::optional<Held> held_folders(const fs::path& root) {
  Result<Folder> base = Folder::open(root);
  if (base) base = base->open_below(kIndexBase);
  if (!base) return std::nullopt;
  Result<Folder> dir = base->open_below(kIndexFolder);
  if (!dir) return std::nullopt;
  return Held{std::move(*base), std::move(*dir)};
}

// The index files of the project, unless the search folder is something other than a folder.
std::optional<IndexFiles> open_files(const fs::path& root) {
  const std::optional<Held> held = held_folders(root);
  if (!held) return std::nullopt;
  return IndexFiles::open(held->dir);
}

// The cards the index holds: their position in it by id.
std::unordered_map<std::string_view, std::size_t> held_cards(const IndexFiles& files) {
  std::unordered_map<std::string_view, std::size_t> out;
  out.reserve(files.count());
  for (std::size_t i = 0; i < files.count(); ++i) out.emplace(files.text(files.card(i).id), i);
  return out;
}

// How many cards keyed by their file's size and time (a folder's own text, a card recorded without
// a fingerprint) have another key now, counting no further than `most`: tree.yaml does not change
// when such a file does.
std::size_t stat_keys_behind(const IndexFiles& files, const fs::path& root, std::size_t most) {
  std::size_t behind = 0;
  for (std::size_t i = 0; i < files.count() && behind < most; ++i) {
    const StoredCard s = files.card(i);
    const std::string_view key = files.text(s.key);
    if ((key.starts_with("stat:") || key == "absent") && stat_key(root, std::string(files.text(s.rel))) != key) ++behind;
  }
  return behind;
}

Status append_at(const Folder& dir, const char* name, std::uint64_t at, std::string_view bytes) {
  tessomar_common::Fd fd(::openat(dir.fd(), name, O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid() || ::lseek(fd.get(), static_cast<off_t>(at), SEEK_SET) < 0) return Error::sys(errno);
  if (Status s = tessomar_common::write_all(fd.get(), bytes); !s) return s;
  // The new cards file is about to point here: these bytes must not be lost while it survives.
  if (::fdatasync(fd.get()) != 0) return Error::sys(errno);
  return tessomar_common::close_checked(fd);
}

}  // namespace

Result<const Catalog*> CatalogJob::get() {
  if (!result_) result_.emplace(read_catalog(root_));
  if (!*result_) return result_->error();
  return &result_->value();
}

fs::path index_dir(const fs::path& root) { return root / kIndexBase / kIndexFolder; }

Result<Index> Index::open_current(const fs::path& root, Refreshed* report) {
  Refreshed ignored;
  Refreshed& r = report ? *report : ignored;
  if (Status s = check_project(root); !s) return std::move(s).error();
  const std::string stamp = tree_stamp(root).value_or("none");
  if (std::optional<IndexFiles> files = open_files(root)) {
    Index index(std::move(*files), root);
    if (index.stamp() == stamp && stat_keys_behind(index.files_, root, 1) == 0) {
      r.cards = index.files_.count();
      return index;
    }
  }
  CatalogJob catalog(root);
  Result<tessomar_common::LockHandle> lock = tessomar_common::lock_below(root, kIndexLock, kLockWait);
  if (!lock) return std::move(lock).error().wrap("搜索索引正被另一个进程更新");
  // Another process may have brought the index up to date, or swapped in a new one, meanwhile.
  const std::optional<Held> held = held_folders(root);
  if (std::optional<IndexFiles> files = held ? IndexFiles::open(held->dir) : std::nullopt) {
    Index index(std::move(*files), root);
    if (index.stamp() == stamp && stat_keys_behind(index.files_, root, 1) == 0) {
      r.cards = index.files_.count();
      return index;
    }
    Result<bool> updated = index.update(held->base, held->dir, root, catalog, stamp, r);
    if (updated && *updated) return index;
    // Otherwise damaged on the way, or far behind: built from nothing below.
  }
  Status built = build_index(root, catalog, stamp);
  // A record that cannot be read is the failure to show, not the build it stopped.
  Result<const Catalog*> cards = catalog.get();
  if (!cards) return cards.error();
  if (!built) return std::move(built).error();
  r = Refreshed{(*cards)->cards.size(), (*cards)->cards.size(), 0, true};
  std::optional<IndexFiles> files = open_files(root);
  if (!files) return Error::msg(fill("搜索索引建好了却打不开：{}", tessomar_common::shown_path(index_dir(root))));
  return Index(std::move(*files), root);
}

Result<bool> Index::update(const Folder& base, const Folder& dir, const fs::path& root, CatalogJob& job,
                           const std::string& stamp, Refreshed& r) {
  // The copy counts only while it is the very file the cards file was made with.
  if (content_stamp(dir.fd(), kTreeCopy).value_or("none") == files_.text(files_.header().copy_stamp)) {
    std::optional<MappedFile> before = MappedFile::open(dir.fd(), kTreeCopy);
    std::optional<MappedFile> now = MappedFile::open(base.fd(), kTreeRecord);
    std::optional<std::vector<Rekeyed>> changes;
    if (before && now) changes = fingerprint_changes(before->bytes(), now->bytes());
    if (changes) {
      Result<bool> done = rekey(base, dir, root, *changes, *now, stamp, r);
      if (!done || *done) return done;
    }
  }
  Result<const Catalog*> cards = job.get();
  if (!cards) return cards.error();
  const Catalog& catalog = **cards;
  const std::unordered_map<std::string_view, std::size_t> held = held_cards(files_);
  auto unchanged = [&](const CatalogCard& card) -> std::optional<StoredCard> {
    auto it = held.find(card.id);
    if (it == held.end()) return std::nullopt;
    const StoredCard s = files_.card(it->second);
    return files_.text(s.key) == card.key ? std::optional<StoredCard>(s) : std::nullopt;
  };
  const std::size_t reads = static_cast<std::size_t>(
      std::count_if(catalog.cards.begin(), catalog.cards.end(), [&](const CatalogCard& c) { return !unchanged(c); }));
  // Reading many cards one after another is slower than a build on every core.
  if (reads > std::max<std::size_t>(256, catalog.cards.size() / 3)) return false;

  const CardsHeader& header = files_.header();
  std::vector<Placed> at(catalog.cards.size());
  std::string appended;
  std::size_t kept = 0;
  std::uint64_t live = 0;
  for (std::size_t i = 0; i < catalog.cards.size(); ++i) {
    const CatalogCard& card = catalog.cards[i];
    if (const std::optional<StoredCard> s = unchanged(card)) {
      at[i] = s->at;
      ++kept;
    } else {
      if (held.count(card.id)) ++kept;
      CardText text = read_card_text(card.rel, root);
      const std::uint64_t signature_at = header.data_used + appended.size();
      at[i] = placed(text, signature_at, signature_at + text.signature.size());
      appended += text.signature;
      appended += text.body;
      ++r.read;
    }
    live += at[i].bytes();
  }
  const std::uint64_t used = header.data_used + appended.size();
  // Past this, what the replaced texts waste outweighs a build from nothing.
  if (used - sizeof(DataHeader) > 2 * live + (1u << 20)) return false;

  if (!appended.empty()) {
    if (Status s = append_at(dir, kDataFile, header.data_used, appended); !s) return std::move(s).error();
  }
  if (Status s = dir.write(kTreeCopy, catalog.tree_text, false); !s) return std::move(s).error();
  const std::string build(header.build, ::strnlen(header.build, kBuildIdBytes));
  const CardsBytes written = cards_file(catalog, at, build, stamp, content_stamp(dir.fd(), kTreeCopy).value_or("none"), used);
  if (Status s = replace_with(dir, kCardsFile, written.pieces()); !s) return std::move(s).error();
  std::optional<IndexFiles> files = IndexFiles::open(dir);
  if (!files) return false;
  files_ = std::move(*files);
  r.dropped = held.size() - kept;
  r.cards = catalog.cards.size();
  return true;
}

Result<bool> Index::rekey(const Folder& base, const Folder& dir, const fs::path& root, const std::vector<Rekeyed>& changes, const MappedFile& tree,
                          const std::string& stamp, Refreshed& r) {
  const CardsHeader& header = files_.header();
  if (header.stamp >= header.copy_stamp || header.copy_stamp > header.pool_bytes) return false;
  std::unordered_map<std::string_view, std::string_view> wanted;
  for (const Rekeyed& c : changes) wanted.emplace(c.id, c.key);
  struct Patch {
    std::size_t card;
    StoredCard stored;
    std::string key;
  };
  std::vector<Patch> patches;
  for (std::size_t i = 0; i < files_.count(); ++i) {
    const StoredCard s = files_.card(i);
    const std::string_view key = files_.text(s.key);
    std::string now;
    if (auto it = wanted.find(files_.text(s.id)); it != wanted.end()) {
      now = it->second;
    } else if (key.starts_with("stat:") || key == "absent") {
      now = stat_key(root, std::string(files_.text(s.rel)));
    } else {
      continue;
    }
    if (now == key) continue;
    // The key is changed where it stands in the pool, so it must keep its length.
    if (now.size() != key.size()) return false;
    patches.push_back(Patch{i, s, std::move(now)});
  }
  std::string appended;
  std::uint64_t live = header.data_live;
  for (Patch& p : patches) {
    StoredCard& s = p.stored;
    live -= s.at.bytes();
    CardText text = read_card_text(std::string(files_.text(s.rel)), root);
    const std::uint64_t signature_at = header.data_used + appended.size();
    s.at = placed(text, signature_at, signature_at + text.signature.size());
    live += text.data_bytes();
    appended += text.signature;
    appended += text.body;
    ++r.read;
  }
  const std::uint64_t used = header.data_used + appended.size();
  if (used - sizeof(DataHeader) > 2 * live + (1u << 20)) return false;

  if (!appended.empty()) {
    if (Status s = append_at(dir, kDataFile, header.data_used, appended); !s) return std::move(s).error();
  }
  if (Status s = keep_tree_copy(dir, base, tree); !s) return std::move(s).error();
  const std::string copy_stamp = content_stamp(dir.fd(), kTreeCopy).value_or("none");

  // The new cards file: the old one with the patched records and keys, and the new stamps last.
  auto counted = [](std::string_view text) {
    std::string out(4, '\0');
    const auto n = static_cast<std::uint32_t>(text.size());
    std::memcpy(out.data(), &n, sizeof n);
    return out + std::string(text);
  };
  const std::string stamp_text = counted(stamp), copy_text = counted(copy_stamp);
  CardsHeader h = header;
  h.data_used = used;
  h.data_live = live;
  h.copy_stamp = h.stamp + static_cast<std::uint32_t>(stamp_text.size());
  h.pool_bytes = h.copy_stamp + static_cast<std::uint32_t>(copy_text.size());
  std::vector<std::string_view> pieces{std::string_view(reinterpret_cast<const char*>(&h), sizeof h)};
  const std::string_view records = files_.records(), pool = files_.pool();
  std::size_t from = 0;
  for (const Patch& p : patches) {
    pieces.push_back(records.substr(from, p.card * sizeof(StoredCard) - from));
    pieces.push_back(std::string_view(reinterpret_cast<const char*>(&p.stored), sizeof(StoredCard)));
    from = (p.card + 1) * sizeof(StoredCard);
  }
  pieces.push_back(records.substr(from));
  std::vector<const Patch*> by_key;
  for (const Patch& p : patches) by_key.push_back(&p);
  std::sort(by_key.begin(), by_key.end(), [](const Patch* a, const Patch* b) { return a->stored.key < b->stored.key; });
  from = 0;
  for (const Patch* p : by_key) {
    const std::size_t key_at = p->stored.key + 4;
    pieces.push_back(pool.substr(from, key_at - from));
    pieces.push_back(p->key);
    from = key_at + p->key.size();
  }
  pieces.push_back(pool.substr(from, header.stamp - from));
  pieces.push_back(stamp_text);
  pieces.push_back(copy_text);
  if (Status s = replace_with(dir, kCardsFile, pieces); !s) return std::move(s).error();
  std::optional<IndexFiles> files = IndexFiles::open(dir);
  if (!files) return false;
  files_ = std::move(*files);
  r.cards = files_.count();
  return true;
}

Result<std::uint64_t> Index::missing(const fs::path& root) {
  if (Status s = check_project(root); !s) return std::move(s).error();
  const std::string stamp = tree_stamp(root).value_or("none");
  std::optional<IndexFiles> files = open_files(root);
  if (files && files->text(files->header().stamp) == stamp) return std::uint64_t{stat_keys_behind(*files, root, SIZE_MAX)};
  Result<Catalog> catalog = read_catalog(root);
  if (!catalog) return std::move(catalog).error();
  if (!files) return static_cast<std::uint64_t>(catalog->cards.size());
  const std::unordered_map<std::string_view, std::size_t> held = held_cards(*files);
  std::uint64_t count = 0, seen = 0;
  for (const CatalogCard& card : catalog->cards) {
    auto it = held.find(card.id);
    if (it == held.end() || files->text(files->card(it->second).key) != card.key) ++count;
    if (it != held.end()) ++seen;
  }
  return count + (held.size() - seen);
}

}  // namespace tessomar_standin::lexical
