/*
 * Carries out the single steps of a set build: listing, fingerprinting and copying the parts,
 * flushing the result and drawing a set id. The old layout may change while it is being read, so a
 * vanished file is recorded and not treated as a failure: it enters the digest, and it raises the
 * part's flag in `copy_parts`. `copy_proved` compares those digests and flags to accept a copy or
 * to explain why it was refused. Anything that is neither a regular file nor an expected folder
 * stops the step with an error.
 */
#include "room/idset_steps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

#include "common/fd.h"
#include "common/fill.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "platform/fs.h"
#include "room/disk.h"
#include "room/secret.h"
#include "room/secret_file.h"

namespace tessomar_room::idset::steps {

using tessomar_common::Error;
using tessomar_common::fill;

namespace {

Error look_failed(const fs::path& path) { return Error::sys(errno).wrap(fill("查看失败：{}", path)); }

using tessomar_common::Sha256;

// What a part or a file was found to be: one byte of kind, then its word.
void mark(Sha256& h, std::uint8_t kind, std::string_view word) {
  const char byte = static_cast<char>(kind);
  h.add(std::string_view(&byte, 1));
  h.add(word);
}

// Feeds one file; true when it had vanished.
Result<bool> feed_file(Sha256& h, const fs::path& path) {
  SecretBytes data;
  Status st = disk::read_all(path, data);
  if (!st) {
    if (st.error().errnum() == ENOENT) {
      // A vanished file gets a mark of its own, so it is not hashed like an empty one.
      mark(h, 0x03, "vanished");
      return true;
    }
    return std::move(st).error().wrap(fill("读文件失败：{}", path));
  }
  h.add_sized(std::string_view(data.data(), data.size()));
  return false;
}

// Copies one file, replacing the destination, and makes the copy private; true when the source
// had vanished and nothing was copied.
Result<bool> copy_one_file(const fs::path& from, const fs::path& to) {
  // ENOENT can come from either side of the copy. It means "vanished" only when the source is
  // really gone; with the source still there, as when the destination folder is missing, it is an
  // error. `err` is passed in because `lstat_of` may overwrite errno.
  auto fail = [&](int err) -> Result<bool> {
    if (err == ENOENT && !disk::lstat_of(from)) return true;
    return Error::sys(err).wrap(fill("复制失败：{}", from));
  };
  SecretBytes data;
  Status read = disk::read_all(from, data);
  if (!read) return fail(read.error().errnum());
  Status write = disk::write_private(to, std::string_view(data.data(), data.size()));
  if (!write) return fail(write.error().errnum());
  // `open` applies its mode only when it creates a file, so a destination left by an earlier
  // attempt needs this separate step.
  Status hard = secret_file::harden(to, 0600, "文件");
  if (!hard) return std::move(hard).error();
  return false;
}

std::string joined(const std::vector<std::string>& names, std::string_view sep) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += sep;
    out += n;
  }
  return out;
}

}  // namespace

Result<Listing> list_regular_files(const fs::path& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return Error::sys(errno).wrap(fill("读目录失败：{}", folder));
  Listing out;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir.get());
    if (!e) {
      if (errno != 0) return Error::sys(errno).wrap(fill("读目录项失败：{}", folder));
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    fs::path path = folder / name;
    auto st = disk::lstat_of(path);
    if (!st) {
      // The entry was deleted between `readdir` and `lstat`. It is handed back by name so that
      // each caller can decide: `read_dir_strict` refuses the listing, while fingerprints and
      // copies take note and go on.
      if (errno == ENOENT) {
        out.vanished.push_back(name);
        continue;
      }
      return look_failed(path);
    }
    if (!S_ISREG(st->st_mode))
      return Error::msg(fill("{} 里有一个不是普通文件的东西（{}）——身份目录只该有普通文件，\n"
                             "不猜、也不静默跳过它。",
                             folder, path));
    out.files.push_back(name);
  }
  // `readdir` promises no order; without sorting, the same files could give different
  // fingerprints.
  std::sort(out.files.begin(), out.files.end());
  std::sort(out.vanished.begin(), out.vanished.end());
  return out;
}

Result<std::vector<std::string>> read_dir_strict(const fs::path& folder) {
  auto listing = list_regular_files(folder);
  if (!listing) return std::move(listing).error();
  if (!listing->vanished.empty())
    return Error::msg(fill("{} 里这几个条目在我们查看它的时候没了：{}\n"
                           "——这一份证据不完整，不拿它下判断（宁可说「不知道」，也不说「没人用」）。",
                           folder, joined(listing->vanished, "、")));
  return std::move(listing->files);
}

// Gives one digest per part. The part's relative name is hashed but `base` is not, so the digests
// of the data root and of a set can be compared directly.
Result<Fingerprint> fingerprint_parts(const fs::path& base) {
  Fingerprint out{};
  for (std::size_t i = 0; i < kParts.size(); ++i) {
    Sha256 h;
    h.add(kParts[i]);
    fs::path path = base / kParts[i];
    auto st = disk::lstat_of(path);
    // Must stay ahead of other calls, since errno still belongs to the `lstat` above.
    if (!st && errno != ENOENT) return look_failed(path);
    if (!st) {
      mark(h, 0x00, "absent");
    } else if (S_ISREG(st->st_mode)) {
      mark(h, 0x02, "file");
      auto fed = feed_file(h, path);
      if (!fed) return std::move(fed).error();
    } else if (S_ISDIR(st->st_mode)) {
      mark(h, 0x01, "dir");
      auto listing = list_regular_files(path);
      if (!listing) return std::move(listing).error();
      if (!listing->vanished.empty()) {
        // Names that vanished during the listing are hashed too, so a folder caught in the middle
        // of a deletion does not look like the same folder at rest.
        mark(h, 0x04, "gone");
        h.add_number(listing->vanished.size());
        for (const auto& name : listing->vanished) h.add_sized(name);
      }
      for (const auto& name : listing->files) {
        h.add_sized(tessomar_common::utf8::lossy(name));
        auto fed = feed_file(h, path / name);
        if (!fed) return std::move(fed).error();
      }
    } else {
      return Error::msg(fill("{} 不是普通文件也不是目录——身份目录里不该有这种东西，不猜", path));
    }
    out[i] = h.digest();
  }
  return out;
}

// Looks at every part even after one is found, so an unreadable later part still fails the call.
// Taking such a part for absent could let a build publish a set without the old identity.
Result<bool> any_old_material(const fs::path& root) {
  bool any = false;
  for (const char* part : kParts) {
    fs::path path = root / part;
    if (disk::lstat_of(path)) {
      any = true;
    } else if (errno != ENOENT) {
      return Error::sys(errno).wrap(fill("看不清老布局里的 {}——不猜它是不是空的，这一轮不迁", path));
    }
  }
  return any;
}

// A flag is true when the part was absent at copy time or lost a file while being copied.
// `copy_proved` uses it to tell a moving source from a faulty copy.
Result<std::array<bool, kParts.size()>> copy_parts(const fs::path& root, const fs::path& set) {
  std::array<bool, kParts.size()> flagged{};
  for (std::size_t i = 0; i < kParts.size(); ++i) {
    fs::path from = root / kParts[i];
    fs::path to = set / kParts[i];
    auto st = disk::lstat_of(from);
    if (!st && errno != ENOENT) return look_failed(from);
    if (!st) {
      flagged[i] = true;
    } else if (S_ISREG(st->st_mode)) {
      // A part can be nested, like `identity/x25519`, so its parent folder inside the set has to
      // exist before the file is written.
      Status dir = secret_file::harden_dir(to.parent_path());
      if (!dir) return std::move(dir).error();
      auto copied = copy_one_file(from, to);
      if (!copied) return std::move(copied).error();
      flagged[i] = flagged[i] || *copied;
    } else if (S_ISDIR(st->st_mode)) {
      Status dir = secret_file::harden_dir(to);
      if (!dir) return std::move(dir).error();
      auto listing = list_regular_files(from);
      if (!listing) return std::move(listing).error();
      if (!listing->vanished.empty()) flagged[i] = true;
      for (const auto& name : listing->files) {
        auto copied = copy_one_file(from / name, to / name);
        if (!copied) return std::move(copied).error();
        flagged[i] = flagged[i] || *copied;
      }
    } else {
      return Error::msg(fill("{} 不是普通文件也不是目录——不迁它，也不静默跳过", from));
    }
  }
  return flagged;
}

Status fsync_dir(const fs::path& folder) {
  tessomar_common::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Error::sys(errno).wrap(fill("打开目录失败：{}", folder));
  int rc = platform::full_fsync(fd.get());
  // Saved before the descriptor is closed, which may change errno.
  int err = errno;
  fd.reset();
  // EINVAL and ENOTSUP mean that the file system cannot flush a folder. That is accepted, since a
  // build could never finish there otherwise.
  if (rc != 0 && err != EINVAL && err != ENOTSUP)
    return Error::sys(err).wrap(fill("把目录刷到盘上失败：{}", folder));
  return {};
}

// Flushes from the inside out: the files of each part, then the folders from the deepest up, and
// the set folder last. The set of paths removes duplicates, as `identity` is the parent of more
// than one part.
Status fsync_set(const fs::path& set) {
  std::set<fs::path> folders;
  auto sync = [](const fs::path& file) -> Status {
    Status st = disk::sync_file(file);
    if (!st) return std::move(st).error().wrap(fill("把文件刷到盘上失败：{}", file));
    return {};
  };
  for (const char* part : kParts) {
    fs::path path = set / part;
    auto st = disk::lstat_of(path);
    if (!st) {
      // The old layout lacked this part, so nothing was copied for it.
      if (errno == ENOENT) continue;
      return look_failed(path);
    }
    if (S_ISDIR(st->st_mode)) {
      auto files = read_dir_strict(path);
      if (!files) return std::move(files).error();
      for (const auto& name : *files) {
        Status s = sync(path / name);
        if (!s) return s;
      }
      folders.insert(path);
    } else {
      Status s = sync(path);
      if (!s) return s;
    }
    // Walks up the relative path only: `identity/used` adds `identity` and stops at the empty
    // path. The set folder itself is left to the final call.
    for (fs::path up = fs::path(part).parent_path(); !up.empty(); up = up.parent_path())
      folders.insert(set / up);
  }
  std::vector<fs::path> order(folders.begin(), folders.end());
  // Counts path components, so `identity/used` comes out one deeper than `identity` and is flushed
  // before it.
  auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
  std::stable_sort(order.begin(), order.end(),
                   [&](const fs::path& a, const fs::path& b) { return depth(a) > depth(b); });
  for (const auto& folder : order) {
    Status s = fsync_dir(folder);
    if (!s) return s;
  }
  return fsync_dir(set);
}

Result<std::string> new_set_id() {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    // `getrandom` may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // goes on from `got` until all 16 are there.
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::msg(fill("取系统随机数失败：{}", Error::sys(errno).message()));
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (unsigned char b : raw) {
    // High half first: 0xA7 becomes "a7". The 16 bytes give 32 hex digits, a form that `is_hex_id`
    // accepts when the pointer is read back.
    id += hex[b >> 4];
    id += hex[b & 0xF];
  }
  return id;
}

}  // namespace tessomar_room::idset::steps
