// Building a project's lexical index from nothing: the cards are read on every core, both files are
// written into a fresh folder and flushed, and the folder is swapped in.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "common/fill.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/parallel.h"
#include "companion/lexical_files.h"
#include "companion/lexical_index.h"
#include "platform/fs.h"

namespace tessomar_standin::lexical {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Status;

namespace {

// A folder a crashed build left behind is removed by a later build once it is this old; a younger
// one may belong to a build still running in another process.
constexpr auto kStaleBuild = std::chrono::hours(1);

void remove_stale_builds(const fs::path& base) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    if (entry.path().filename().string().rfind("search.new-", 0) != 0) continue;
    std::error_code time_ec;
    auto written = entry.last_write_time(time_ec);
    if (!time_ec && now - written > kStaleBuild) fs::remove_all(entry.path(), time_ec);
  }
}

// Flushes every file of the new folder and the folder itself: a crash after the swap must not
// leave an index whose pages never reached the disk.
Status flush_folder(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::sys(errno);
    int rc = platform::full_fsync(fd);
    int saved = errno;
    ::close(fd);
    if (rc != 0) return Error::sys(saved);
  }
  if (ec) return Error::sys(ec.value());
  if (platform::fsync_dir(dir.c_str()) != 0) return Error::sys(errno);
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

// Writes the index of `catalog` into the empty folder `dir`. The cards are read on every core, each
// text written straight to its place in data.bin, so no more than a few cards' texts are held at
// once; the signatures are kept and written after the texts, in one stretch.
Status fill_folder(const fs::path& dir, const fs::path& root, const Catalog& catalog, const std::string& stamp) {
  const std::string build_id = tessomar_common::uuid_v4();
  const std::size_t n = catalog.cards.size();
  tessomar_common::Fd data(::open((dir / kDataFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!data.valid()) return Error::sys(errno);
  const std::string header = data_header(build_id);
  if (Status s = write_pieces(data.get(), {header}); !s) return s;

  std::vector<Placed> at(n);
  std::vector<std::string> signatures(n);
  std::atomic<std::uint64_t> text_end{header.size()};
  std::mutex failure_lock;
  Status failure;
  tessomar_common::parallel_for(n, tessomar_common::usable_cores(), [&](std::size_t i) {
    CardText text = read_card_text(catalog.cards[i].rel, root);
    const std::uint64_t bytes = text.body.size() + (text.folded ? text.folded->size() : 0);
    const std::uint64_t where = text_end.fetch_add(bytes);
    at[i] = placed(text, 0, where);
    Status wrote = put_at(data.get(), text.body, where);
    if (wrote && text.folded) wrote = put_at(data.get(), *text.folded, where + text.body.size());
    if (!wrote) {
      std::lock_guard<std::mutex> hold(failure_lock);
      if (failure) failure = std::move(wrote);
      return;
    }
    signatures[i] = std::move(text.signature);
  });
  if (!failure) return failure;

  std::uint64_t signature_at = text_end.load();
  std::vector<std::string_view> pieces;
  pieces.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    at[i].signature_at = signature_at;
    signature_at += signatures[i].size();
    pieces.push_back(signatures[i]);
  }
  if (::lseek(data.get(), static_cast<off_t>(text_end.load()), SEEK_SET) < 0) return Error::sys(errno);
  if (Status s = write_pieces(data.get(), pieces); !s) return s;
  if (Status s = data.close(); !s) return s;

  if (Status s = tessomar_common::atomic_write(dir / kTreeCopy, catalog.tree_text); !s) return s;
  const std::string cards = cards_file(catalog, at, build_id, stamp, file_stamp(dir / kTreeCopy).value_or("none"), signature_at);
  return replace_with(dir / kCardsFile, {cards});
}

Status swap_in(const fs::path& fresh, const fs::path& dir) {
  Status moved = tessomar_common::rename_no_clobber(fresh, dir);
  if (moved) return platform::fsync_dir(dir.parent_path().c_str()) == 0 ? Status{} : Status{Error::sys(errno)};
  if (moved.error().errnum() != EEXIST && moved.error().errnum() != ENOTEMPTY) return moved;
  if (platform::rename_exchange(fresh.c_str(), dir.c_str()) != 0) return Error::sys(errno);
  std::error_code ec;
  fs::remove_all(fresh, ec);  // now the old index
  return platform::fsync_dir(dir.parent_path().c_str()) == 0 ? Status{} : Status{Error::sys(errno)};
}

}  // namespace

Status build_index(const fs::path& root, const Catalog& catalog, const std::string& stamp) {
  const fs::path base = root / ".tessomar";
  remove_stale_builds(base);
  std::string pattern = (base / "search.new-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    return Error::sys(errno).wrap(fill("建不了搜索索引的文件夹：{}", tessomar_common::shown_path(base)));
  }
  const fs::path fresh = pattern;
  Status done = fill_folder(fresh, root, catalog, stamp);
  if (done) done = flush_folder(fresh);
  if (done) done = swap_in(fresh, index_dir(root));
  if (!done) {
    std::error_code ec;
    fs::remove_all(fresh, ec);
    return std::move(done).error().wrap("搜索索引没建成");
  }
  return {};
}

}  // namespace tessomar_standin::lexical
