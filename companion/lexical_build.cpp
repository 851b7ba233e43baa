// Building a project's lexical index from nothing: the cards are read on every core while the tree
// record is parsed, the files are written into a fresh folder, and the folder is swapped in.

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/parallel.h"
#include "companion/lexical_files.h"
#include "companion/lexical_index.h"
#include "platform/fs.h"
#include "project/names.h"

namespace tessomar_standin::lexical {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Folder;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

// The folders of builds not swapped in yet, beside the index in its base folder.
constexpr const char* kFreshPrefix = "search.new-";

// Removes the folders of builds that were killed before their swap. Every build runs under the
// index lock, which its process held until it died, so whatever folder the build holding the lock
// now finds is no other live build's.
void remove_dead_builds(const Folder& base) {
  Result<std::vector<std::string>> names = base.names();
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.starts_with(kFreshPrefix)) (void)base.remove_all(name);
  }
}

// Flushes every file of the new folder and the folder itself: a crash after the swap must not
// leave an index whose pages never reached the disk.
Status flush_folder(const Folder& dir) {
  Result<std::vector<std::string>> names = dir.names();
  if (!names) return std::move(names).error();
  for (const std::string& name : *names) {
    tessomar_common::Fd fd(::openat(dir.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return Error::sys(errno);
    if (platform::full_fsync(fd.get()) != 0) return Error::sys(errno);
  }
  if (platform::full_fsync(dir.fd()) != 0) return Error::sys(errno);
  return {};
}

Status put_at(int fd, std::string_view bytes, std::uint64_t at) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (wrote <= 0) return Error::sys(wrote < 0 ? errno : EIO);
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

// A card read for the index: where its texts went in data.bin, and its signature.
struct ReadCard {
  Placed at;
  std::string_view signature;  // in a SignatureStore
};

// posts.bin as a build writes it: its blocks so far, and the slots they hold.
struct PostsOut {
  int fd = -1;
  std::uint64_t end = 0;
  std::vector<PostedBlock> blocks;
  std::uint32_t slots = 0;
};

// The cards of one run: their texts go to data.bin in one write, and their lists to posts.bin as
// one block. Fixed, so that the files hold the same bytes however many cores built them; small
// enough that even a project of a few thousand cards gives every core runs to draw, so none idles
// while one works through a share of slower files.
constexpr std::size_t kCardsPerRun = 128;

// Keeps the signatures of a build until grams.bin is written: about a tenth of the texts' size,
// held in a few large blocks whose pages are laid out with one call each, since touching fresh
// pages one by one costs a fault apiece and a build would take thousands.
class SignatureStore {
 public:
  SignatureStore() = default;
  SignatureStore(const SignatureStore&) = delete;
  SignatureStore& operator=(const SignatureStore&) = delete;
  ~SignatureStore() {
    for (const auto& [at, size] : blocks_) ::munmap(at, size);
  }
  // Room for `n` bytes that stays until the store goes; null when no memory can be had.
  char* take(std::size_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    if (n > left_) {
      const std::size_t size = std::max(n, kBlock);
      void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (at == MAP_FAILED) return nullptr;
      blocks_.emplace_back(at, size);
      next_ = static_cast<char*>(at);
      left_ = size;
    }
    char* out = next_;
    next_ += n;
    left_ -= n;
    return out;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{4} << 20;
  std::mutex lock_;
  std::vector<std::pair<void*, std::size_t>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// Reads the card files `rels` on every core and appends their texts to data.bin at `end`, and
// their lists to `posts` under the slots that follow those it holds, a run of cards at a time, so
// no more than a few runs of texts and lists are held at once. The runs go out in the order of
// `rels` whichever core read them first. Answers each card's place and signature, in the order of
// `rels`.
Status read_cards(int fd, std::uint64_t& end, PostsOut& posts, const fs::path& root,
                  const std::vector<std::string_view>& rels, SignatureStore& store, std::vector<ReadCard>& out) {
  const std::size_t n = rels.size();
  out.resize(n);
  const std::size_t runs = (n + kCardsPerRun - 1) / kCardsPerRun;
  const auto first_of = [n](std::size_t run) { return std::min(n, run * kCardsPerRun); };
  const std::uint32_t base = posts.slots;
  std::size_t next_run = 0;  // the run the next take writes; takes come one at a time, in order
  std::vector<char> unkept(runs, 0);  // runs whose signatures found no memory
  std::vector<std::size_t> lists_at(runs, 0);  // where each run's block follows its texts
  // A run of cards goes out in one write from a string the next runs reuse: one write per card
  // would queue every thread on the file's lock, and fresh buffers cost page faults.
  Status done = tessomar_common::make_in_order(
      runs, tessomar_common::usable_cores(),
      [&](std::size_t run, std::string& texts) {
        thread_local PostsBlock block;
        std::string signatures;
        std::vector<std::size_t> ends;  // of each card's signature in `signatures`
        const std::size_t first = first_of(run), last = first_of(run + 1);
        CardFolder folder;
        for (std::size_t i = first; i < last; ++i) {
          CardText text = read_card_text(std::string(rels[i]), root, folder, &block);
          block.end_card();
          out[i].at = placed(text, 0, texts.size());
          out[i].at.signature_bytes = 0;
          texts += text.body;
          signatures += text.signature;
          ends.push_back(signatures.size());
        }
        lists_at[run] = texts.size();
        block.take(texts);
        char* kept = store.take(signatures.size());
        if (!kept) {
          unkept[run] = 1;
          return;
        }
        std::memcpy(kept, signatures.data(), signatures.size());
        std::size_t from = 0;
        for (std::size_t k = 0; k < ends.size(); ++k) {
          out[first + k].signature = std::string_view(kept + from, ends[k] - from);
          from = ends[k];
        }
      },
      [&](std::string_view made) -> Status {
        const std::size_t run = next_run++;
        if (unkept[run]) return Error::sys(ENOMEM);
        for (std::size_t i = first_of(run); i < first_of(run + 1); ++i) out[i].at.text_at += end;
        const std::string_view texts = made.substr(0, lists_at[run]), lists = made.substr(lists_at[run]);
        const std::uint64_t where = end;
        end += texts.size();
        if (Status s = put_at(fd, texts, where); !s) return s;
        posts.blocks.push_back(PostedBlock{posts.end, static_cast<std::uint32_t>(base + first_of(run)),
                                           static_cast<std::uint32_t>(first_of(run + 1) - first_of(run))});
        const std::uint64_t lists_where = posts.end;
        posts.end += lists.size();
        return put_at(posts.fd, lists, lists_where);
      });
  posts.slots = static_cast<std::uint32_t>(base + n);
  return done;
}

// Adds the card files below the held folder `dir` (the folder `rel`, empty for the root) to `out`,
// by their paths relative to the root. Hidden entries and anything that is not plainly a file or a
// folder are left out: a card among them is read when the record names it. Each folder is opened
// from the one above without following a link, so a folder swapped for a link never lends the
// index the names of files outside.
void list_card_files(const Folder& dir, const std::string& rel, std::vector<std::string>& out) {
  tessomar_common::Fd listed(::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* entries = listed.valid() ? ::fdopendir(listed.get()) : nullptr;
  if (!entries) return;
  listed.release();
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with('.')) continue;
    if (entry->d_type == DT_DIR) {
      folders.emplace_back(name);
    } else if (entry->d_type == DT_REG && tessomar_project::model::is_card_file(name)) {
      out.push_back(rel.empty() ? std::string(name) : rel + "/" + std::string(name));
    }
  }
  ::closedir(entries);
  for (const std::string& folder : folders)
    if (auto inner = dir.open_below(folder)) list_card_files(*inner, rel.empty() ? folder : rel + "/" + folder, out);
}

// Writes grams.bin from the cards' signatures, 64 rows at a time on every core.
Status write_grams(const Folder& dir, const std::string& build_id, const std::vector<std::string_view>& signatures) {
  const std::size_t threads = tessomar_common::usable_cores();
  std::mutex lock;  // guards `failure`
  Status failure;
  GramRows rows(signatures);
  tessomar_common::Fd grams(platform::create_at(dir.fd(), kGramsFile, 0644));
  if (!grams.valid()) return Error::sys(errno);
  const std::string grams_header = rows.header(build_id);
  if (Status s = write_pieces(grams.get(), {grams_header}); !s) return s;
  tessomar_common::parallel_for(rows.blocks(), threads, [&](std::size_t block) {
    std::vector<std::uint64_t> out;
    rows.block(block, out);
    Status wrote = put_at(grams.get(), std::string_view(reinterpret_cast<const char*>(out.data()), out.size() * 8),
                          grams_header.size() + block * rows.block_bytes());
    std::lock_guard<std::mutex> hold(lock);
    if (!wrote && failure) failure = std::move(wrote);
  });
  if (!failure) return failure;
  return tessomar_common::close_checked(grams);
}

// Writes the index into the empty folder `dir`. The card files found in the project's folders are
// read while the tree record is parsed, which is as long again as reading them; the record then
// says which of them are cards, under which ids and in which order, and whatever it names that was
// not read yet is read after. A file read but not named only leaves its bytes unused in data.bin
// and posts.bin, whose slot has no column. The signatures are kept for grams.bin, which is written
// 64 rows at a time once the width of its rows is known.
Status fill_folder(const Folder& dir, const fs::path& root, CatalogJob& job, const std::string& stamp,
                   std::string_view unflushed_boot) {
  const std::string build_id = tessomar_common::uuid_v4();
  tessomar_common::Fd data(platform::create_at(dir.fd(), kDataFile, 0644));
  if (!data.valid()) return Error::sys(errno);
  const std::string header = data_header(build_id, unflushed_boot);
  if (Status s = write_pieces(data.get(), {header}); !s) return s;
  std::uint64_t data_end = header.size();

  tessomar_common::Fd posts_fd(platform::create_at(dir.fd(), kPostsFile, 0644));
  if (!posts_fd.valid()) return Error::sys(errno);
  PostsOut posts;
  posts.fd = posts_fd.get();
  // The header, once the blocks are known, goes where this one holds the place.
  const std::string unfilled = posts_header(build_id, 0, 0, 0, 0);
  if (Status s = write_pieces(posts.fd, {unfilled}); !s) return s;
  posts.end = unfilled.size();

  SignatureStore store;
  std::vector<std::string> found;
  std::vector<ReadCard> early;
  Status early_read;
  // The files read by path, laid out by the reader too: the record takes longer than the files.
  std::unordered_map<std::string_view, std::size_t> by_path;
  std::thread reader([&] {
    if (auto top = Folder::open(root)) list_card_files(*top, "", found);
    early_read = read_cards(data.get(), data_end, posts, root, std::vector<std::string_view>(found.begin(), found.end()), store, early);
    by_path.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) by_path.emplace(found[i], i);
  });
  Result<const Catalog*> parsed = job.get();
  // The copy of the record goes out while the last files are read.
  Status copied;
  std::jthread copier;
  if (parsed) copier = std::jthread([&] { copied = dir.write(kTreeCopy, (*parsed)->tree_text, false); });
  reader.join();
  if (!parsed) return parsed.error();
  if (!early_read) return early_read;
  const Catalog& catalog = **parsed;

  const std::size_t n = catalog.cards.size();
  std::vector<Placed> at(n);
  std::vector<std::string_view> signatures(n);
  std::vector<std::uint32_t> column_of_slot(found.size(), kNoColumn);
  std::vector<std::size_t> unread;
  std::vector<std::string_view> unread_rels;
  for (std::size_t i = 0; i < n; ++i) {
    auto hit = by_path.find(catalog.cards[i].rel);
    // A card the listing did not meet (a hidden one the ignore list takes in, say) is read after.
    if (hit == by_path.end()) {
      unread.push_back(i);
      unread_rels.push_back(catalog.cards[i].rel);
      continue;
    }
    ReadCard& card = early[hit->second];
    at[i] = card.at;
    signatures[i] = card.signature;
    column_of_slot[hit->second] = static_cast<std::uint32_t>(i);
    by_path.erase(hit);
  }
  std::vector<ReadCard> late;
  if (Status s = read_cards(data.get(), data_end, posts, root, unread_rels, store, late); !s) return s;
  for (std::size_t k = 0; k < unread.size(); ++k) {
    at[unread[k]] = late[k].at;
    signatures[unread[k]] = late[k].signature;
    column_of_slot.push_back(static_cast<std::uint32_t>(unread[k]));
  }
  for (std::size_t i = 0; i < n; ++i) at[i].column = static_cast<std::uint32_t>(i);
  if (Status s = tessomar_common::close_checked(data); !s) return s;
  if (Status s = put_at(posts.fd, posts_directory(posts.blocks, column_of_slot), posts.end); !s) return s;
  if (Status s = put_at(posts.fd, posts_header(build_id, static_cast<std::uint32_t>(n), posts.slots, posts.blocks.size(), posts.end), 0); !s) {
    return s;
  }
  if (Status s = tessomar_common::close_checked(posts_fd); !s) return s;

  // The cards file goes out beside the rows of grams.bin.
  Status cards_written;
  std::thread cards_writer([&] {
    copier.join();
    cards_written = std::move(copied);
    if (!cards_written) return;
    const CardsBytes cards = cards_file(catalog, at, build_id, stamp, content_stamp(dir.fd(), kTreeCopy).value_or("none"), data_end);
    cards_written = replace_with(dir, kCardsFile, cards.pieces());
  });
  Status grams_written = write_grams(dir, build_id, signatures);
  cards_writer.join();
  return grams_written ? cards_written : grams_written;
}


// Gives the filled folder `fresh` of `base` the index's name there, trading places with the index
// that stands there, which is then removed.
Status swap_in(const Folder& base, const std::string& fresh, bool flush) {
  Status moved = base.move(fresh, base, kIndexFolder);
  if (!moved) {
    if (moved.error().errnum() != EEXIST && moved.error().errnum() != ENOTEMPTY) return moved;
    if (Status swapped = base.exchange(fresh, kIndexFolder); !swapped) return swapped;
    (void)base.remove_all(fresh);  // now the old index
  }
  if (flush && platform::full_fsync(base.fd()) != 0) return Error::sys(errno);
  return {};
}

}  // namespace

Status build_index(const fs::path& root, CatalogJob& catalog, const std::string& stamp) {
  const auto unmade = [&](Error e) {
    return std::move(e).wrap(fill("建不了搜索索引的文件夹：{}", tessomar_common::shown_path(root / kIndexBase)));
  };
  Result<Folder> base = Folder::open(root);
  if (base) base = base->open_below(kIndexBase);
  if (!base) return unmade(std::move(base).error());
  remove_dead_builds(*base);
  std::string fresh_name;
  Result<Folder> fresh = base->make_fresh(kFreshPrefix, fresh_name);
  if (!fresh) return unmade(std::move(fresh).error());
  // The index is derived data that a rebuild restores, so a build does not wait for its pages to
  // reach the disk: it marks its files with the boot that wrote them, and they count only while
  // that boot lasts, since only a crash of the whole system loses written pages. Without a boot
  // to name, the files and the swap are flushed as any other write.
  const std::string& boot = platform::boot_id();
  Status done = fill_folder(*fresh, root, catalog, stamp, boot);
  if (done && boot.empty()) done = flush_folder(*fresh);
  if (done) done = swap_in(*base, fresh_name, boot.empty());
  if (!done) {
    (void)base->remove_all(fresh_name);
    return std::move(done).error().wrap("搜索索引没建成");
  }
  return {};
}

}  // namespace tessomar_standin::lexical
