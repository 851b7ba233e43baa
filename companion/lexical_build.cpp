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

// A card read for the index: where its texts went in data.bin, its signature and its characters'
// counts.
struct ReadCard {
  Placed at;
  std::string_view signature;  // in a SignatureStore, as is
  std::string_view tally;      // CharTally::take's
};

// Keeps the signatures and tallies of a build until grams.bin and posts.bin are written: together
// about a third of the texts' size,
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

// Reads the card files `rels` on every core and appends their texts to data.bin at `end`, a run of
// cards at a time, so no more than a few runs of texts are held at once. The runs go out in the
// order of `rels` whichever core read them first, so data.bin holds the same bytes however many
// cores built it. Answers each card's place, signature and tally, in the order of `rels`.
Status read_cards(int fd, std::uint64_t& end, const fs::path& root, const std::vector<std::string_view>& rels,
                  SignatureStore& store, std::vector<ReadCard>& out) {
  const std::size_t n = rels.size();
  out.resize(n);
  const std::size_t threads = tessomar_common::usable_cores();
  // Enough runs that every core gets batches of them to draw, so none idles while one works
  // through a share of slower files.
  const std::size_t runs = std::min<std::size_t>(n, threads * 64);
  const auto first_of = [n, runs](std::size_t run) { return n * run / runs; };
  std::size_t next_run = 0;  // the run the next take writes; takes come one at a time, in order
  std::vector<char> unkept(runs, 0);  // runs whose signatures found no memory
  // A run of cards goes out in one write from a string the next runs reuse: one write per card
  // would queue every thread on the file's lock, and fresh buffers cost page faults.
  return tessomar_common::make_in_order(
      runs, threads,
      [&](std::size_t run, std::string& texts) {
        // A tally's table is as large as a few cards: one for each thread, kept for all its runs.
        thread_local CharTally tally;
        std::string signatures;
        // Where each card's signature and tally end in `signatures`.
        std::vector<std::pair<std::size_t, std::size_t>> ends;
        const std::size_t first = first_of(run), last = first_of(run + 1);
        CardFolder folder;
        for (std::size_t i = first; i < last; ++i) {
          CardText text = read_card_text(std::string(rels[i]), root, folder, &tally);
          out[i].at = placed(text, 0, texts.size());
          out[i].at.signature_bytes = 0;
          texts += text.body;
          signatures += text.signature;
          const std::size_t signature_end = signatures.size();
          tally.take(signatures);
          ends.emplace_back(signature_end, signatures.size());
        }
        char* kept = store.take(signatures.size());
        if (!kept) {
          unkept[run] = 1;
          return;
        }
        std::memcpy(kept, signatures.data(), signatures.size());
        std::size_t from = 0;
        for (std::size_t k = 0; k < ends.size(); ++k) {
          out[first + k].signature = std::string_view(kept + from, ends[k].first - from);
          out[first + k].tally = std::string_view(kept + ends[k].first, ends[k].second - ends[k].first);
          from = ends[k].second;
        }
      },
      [&](std::string_view texts) -> Status {
        const std::size_t run = next_run++;
        if (unkept[run]) return Error::sys(ENOMEM);
        for (std::size_t i = first_of(run); i < first_of(run + 1); ++i) out[i].at.text_at += end;
        const std::uint64_t where = end;
        end += texts.size();
        return put_at(fd, texts, where);
      });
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
// not read yet is read after. A file read but not named only leaves its bytes unused in data.bin.
// The signatures are kept for grams.bin, which is written 64 rows at a time once the width of its
// rows is known.
Status fill_folder(const Folder& dir, const fs::path& root, CatalogJob& job, const std::string& stamp,
                   std::string_view unflushed_boot) {
  const std::string build_id = tessomar_common::uuid_v4();
  tessomar_common::Fd data(platform::create_at(dir.fd(), kDataFile, 0644));
  if (!data.valid()) return Error::sys(errno);
  const std::string header = data_header(build_id, unflushed_boot);
  if (Status s = write_pieces(data.get(), {header}); !s) return s;
  std::uint64_t data_end = header.size();

  SignatureStore store;
  std::vector<std::string> found;
  std::vector<ReadCard> early;
  Status early_read;
  // The files read by path, laid out by the reader too: the record takes longer than the files.
  std::unordered_map<std::string_view, std::size_t> by_path;
  std::thread reader([&] {
    if (auto top = Folder::open(root)) list_card_files(*top, "", found);
    early_read = read_cards(data.get(), data_end, root, std::vector<std::string_view>(found.begin(), found.end()), store, early);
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
  std::vector<std::string_view> signatures(n), tallies(n);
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
    tallies[i] = card.tally;
    by_path.erase(hit);
  }
  std::vector<ReadCard> late;
  if (Status s = read_cards(data.get(), data_end, root, unread_rels, store, late); !s) return s;
  for (std::size_t k = 0; k < unread.size(); ++k) {
    at[unread[k]] = late[k].at;
    signatures[unread[k]] = late[k].signature;
    tallies[unread[k]] = late[k].tally;
  }
  for (std::size_t i = 0; i < n; ++i) at[i].column = static_cast<std::uint32_t>(i);
  if (Status s = tessomar_common::close_checked(data); !s) return s;

  // The cards file, then posts.bin, go out beside the rows of grams.bin.
  Status cards_written;
  std::thread cards_writer([&] {
    copier.join();
    cards_written = std::move(copied);
    if (!cards_written) return;
    const CardsBytes cards = cards_file(catalog, at, build_id, stamp, content_stamp(dir.fd(), kTreeCopy).value_or("none"), data_end);
    cards_written = replace_with(dir, kCardsFile, cards.pieces());
    if (!cards_written) return;
    // A piece of fewer cards costs more in joining than its core saves.
    const std::size_t pieces = std::min(tessomar_common::usable_cores(), n / 1024);
    cards_written = replace_with(dir, kPostsFile, {posts_file(tallies, build_id, pieces)});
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
