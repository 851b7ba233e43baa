// Building a project's lexical index from nothing: the cards are read on every core, both files are
// written into a fresh folder and flushed, and the folder is swapped in.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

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

// Writes `pieces` to a new file; a build runs on private files, so nothing but the swap needs care.
Status write_new(const fs::path& file, const std::vector<std::string_view>& pieces) {
  tessomar_common::Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return Error::sys(errno);
  std::vector<iovec> batch;
  auto flush_batch = [&]() -> Status {
    // One call for many pieces; what a short write left goes on piece by piece.
    if (batch.empty()) return {};
    ssize_t done = ::writev(fd.get(), batch.data(), static_cast<int>(batch.size()));
    if (done < 0) return Error::sys(errno);
    std::size_t skip = static_cast<std::size_t>(done);
    for (const iovec& v : batch) {
      if (skip >= v.iov_len) {
        skip -= v.iov_len;
        continue;
      }
      const std::string_view rest(static_cast<const char*>(v.iov_base) + skip, v.iov_len - skip);
      skip = 0;
      if (Status s = tessomar_common::write_all(fd.get(), rest); !s) return s;
    }
    batch.clear();
    return {};
  };
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    batch.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    if (batch.size() == IOV_MAX) {
      if (Status s = flush_batch(); !s) return s;
    }
  }
  if (Status s = flush_batch(); !s) return s;
  return fd.close();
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
  const std::string build_id = tessomar_common::uuid_v4();
  const std::size_t n = catalog.cards.size();
  std::vector<CardText> texts(n);
  tessomar_common::parallel_for(n, tessomar_common::usable_cores(),
                                [&](std::size_t i) { texts[i] = read_card_text(catalog.cards[i], root); });

  // Every signature first, so that a query reads them in one stretch; then the texts.
  const std::string header = data_header(build_id);
  std::vector<std::string_view> pieces{header};
  pieces.reserve(3 * n + 1);
  std::vector<Placed> at(n);
  std::uint64_t signature_at = header.size(), text_at = header.size();
  for (const CardText& t : texts) text_at += t.signature.size();
  for (std::size_t i = 0; i < n; ++i) {
    at[i] = placed(texts[i], signature_at, text_at);
    signature_at += texts[i].signature.size();
    text_at += texts[i].body.size() + (texts[i].folded ? texts[i].folded->size() : 0);
    pieces.push_back(texts[i].signature);
  }
  for (const CardText& t : texts) {
    pieces.push_back(t.body);
    if (t.folded) pieces.push_back(*t.folded);
  }
  Status done = write_new(fresh / kDataFile, pieces);
  if (done) {
    const std::string cards = cards_file(catalog, at, build_id, stamp, text_at);
    done = write_new(fresh / kCardsFile, {cards});
  }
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
