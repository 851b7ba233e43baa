/*
 * Finds the folder that holds the active identity and, when no set is published, builds one from
 * the old layout. `active` resolves without a lock first; if nothing is ready it takes the file
 * lock, resolves again and builds. The build runs in a fixed order: marker, copy, flush, ready
 * mark, pointer rename, then marker removal. A MarkerCleanup object undoes a build that fails
 * before the rename, and both successful paths of `active` end in `pin`, which holds the process
 * to one answer per root.
 */
#include "room/idset.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "room/disk.h"
#include "room/idset_steps.h"
#include "room/secret_file.h"

namespace tessomar_room::idset {

using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;
namespace utf8 = tessomar_common::utf8;

namespace {

constexpr auto kLockLimit = std::chrono::seconds(10);

fs::path pointer_path(const fs::path& root) { return root / "identity-current"; }
fs::path marker_path(const fs::path& root) { return root / "identity-migrating"; }
fs::path sets_path(const fs::path& root) { return root / "identity-sets"; }

// Does nothing unless a hook is installed. The shared Hooks object is read without a lock, so set
// it before a build can run.
void stage(std::string_view name) {
  if (hooks().at_stage) hooks().at_stage(name);
}

// Keeps the pointer's text a single path component: with hex digits only, no slash or `..` can
// lead out of `identity-sets`. Empty text is refused because it would name the sets folder itself.
bool is_hex_id(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Removes the marker and the half-built set of a build that did not finish. Dropped while armed
// (an early return) it cleans up quietly; `clear_now` reports what it could not remove.
class MarkerCleanup {
 public:
  explicit MarkerCleanup(fs::path marker) : marker_(std::move(marker)) {}
  ~MarkerCleanup() {
    if (armed_) (void)clear_now();
  }
  MarkerCleanup(const MarkerCleanup&) = delete;
  MarkerCleanup& operator=(const MarkerCleanup&) = delete;

  void note_set(fs::path set) { set_ = std::move(set); }
  // The set is published: no later failure may remove it.
  void forget_set() { set_.reset(); }
  // For a finished build: `build_locked` then removes the marker itself, so that a failure is
  // reported and not swallowed by the destructor.
  void disarm() { armed_ = false; }

  // Disarms first, so the destructor does not repeat the work. Both removals are tried even if the
  // first fails, and an item that is already gone counts as removed.
  Status clear_now() {
    armed_ = false;
    std::vector<std::string> problems;
    if (::unlink(marker_.c_str()) != 0 && errno != ENOENT)
      problems.push_back(fill("撤不掉迁移状态 {}：{}", marker_, Error::sys(errno).message()));
    if (set_) {
      std::error_code ec;
      fs::remove_all(*set_, ec);
      if (ec && ec.value() != ENOENT && ec.value() != ENOTDIR)
        problems.push_back(fill("清不掉半成品集合 {}：{}", *set_, Error::sys(ec.value()).message()));
    }
    if (problems.empty()) return {};
    std::string text;
    for (const auto& p : problems) text += (text.empty() ? "" : "；") + p;
    return Error::msg(text);
  }

 private:
  fs::path marker_;
  std::optional<fs::path> set_;
  bool armed_ = true;
};

// Runs after `fsync_set`, so the mark cannot become durable before the parts it vouches for. The
// file holds the set id, which `resolve` compares with the id in the pointer.
Status mark_ready(const fs::path& set, const std::string& id) {
  fs::path ready = set / "ready";
  Status st = disk::write_private(ready, id + "\n");
  if (!st) return std::move(st).error().wrap(fill("写身份集完成标记失败：{}", ready));
  st = disk::sync_file(ready);
  if (!st) return std::move(st).error().wrap(fill("把文件刷到盘上失败：{}", ready));
  return steps::fsync_dir(set);
}

// Writes the pointer aside and renames it into place, so a reader finds either no new pointer or a
// whole one. The temporary file lies in the same folder as the pointer, and it is flushed first so
// that the new name cannot lead to contents that were never stored.
Status publish_pointer(const fs::path& root, const std::string& id, MarkerCleanup& cleanup) {
  fs::path tmp = root / fill("identity-current.{}.tmp", ::getpid());
  Status st = disk::write_private(tmp, id + "\n");
  if (!st) return std::move(st).error().wrap(fill("写身份指针临时文件失败：{}", tmp));
  st = disk::sync_file(tmp);
  if (!st) return std::move(st).error().wrap(fill("把文件刷到盘上失败：{}", tmp));
  if (::rename(tmp.c_str(), pointer_path(root).c_str()) != 0) {
    // Saved because the unlink below may overwrite errno.
    int err = errno;
    ::unlink(tmp.c_str());
    return Error::sys(err);
  }
  // From the rename on, the pointer names this set. If the folder flush below failed with the set
  // still noted, the cleanup would delete the folder the live pointer leads to.
  cleanup.forget_set();
  stage("published");
  return steps::fsync_dir(root);
}

// Describes the last failed attempt; an empty list leaves its paragraph out.
std::string changing_details(const std::vector<std::string>& changing,
                             const std::vector<std::string>& mismatched) {
  auto names = [](const std::vector<std::string>& list) {
    std::string out;
    for (const auto& n : list) out += (out.empty() ? "" : "、") + n;
    return out;
  };
  const std::string indent(34, ' ');
  std::string out;
  if (!changing.empty())
    out += fill("\n   · **老布局这几处在变**：{}\n{}多半是**另一个进程正在写同一个身份目录**（并发，不是 bug）。",
                names(changing), indent);
  if (!mismatched.empty())
    out += fill("\n   · **拷过去的和源对不上**：{}\n{}源这几处并没有变，却拷不一致——**这更像复制逻辑有问题**。",
                names(mismatched), indent);
  return out;
}

// Copies the old layout into the set until one copy is proved against an unchanged source.
Status copy_proved(const fs::path& root, const fs::path& set) {
  std::vector<std::string> changing, mismatched;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // The source is fingerprinted before and after the copy. Only when both agree and the copy
    // matches them is the set accepted; otherwise the whole round is repeated, at most three
    // times.
    auto before = steps::fingerprint_parts(root);
    if (!before) return std::move(before).error();
    auto flagged = steps::copy_parts(root, set);
    if (!flagged) return std::move(flagged).error();
    stage("copied");
    auto after = steps::fingerprint_parts(root);
    if (!after) return std::move(after).error();
    auto copy = steps::fingerprint_parts(set);
    if (!copy) return std::move(copy).error();
    if (*before == *after && *copy == *after) return {};
    changing.clear();
    mismatched.clear();
    for (std::size_t i = 0; i < steps::kParts.size(); ++i) {
      // Decides whom to blame. A file that vanished during the copy and was back before the second
      // fingerprint leaves `moved` false, but the copy differs and the part is flagged, so it
      // counts as a changing source. A difference with neither sign is put down to the copy.
      bool moved = (*before)[i] != (*after)[i];
      bool differs = (*copy)[i] != (*after)[i];
      if (moved || (differs && (*flagged)[i])) changing.push_back(steps::kParts[i]);
      else if (differs) mismatched.push_back(steps::kParts[i]);
    }
  }
  return Error::msg(fill("身份迁移期间老布局一直在变——这一轮不发布，下次再来。\n"
                         "（老布局原样留着，什么都没丢。）{}\n"
                         "身份目录：{}",
                         changing_details(changing, mismatched), root));
}

Result<fs::path> build(const fs::path& root, const fs::path& marker, const std::string& id, bool old,
                       MarkerCleanup& cleanup) {
  // The marker must be durable before the first set folder appears. After a power cut, `resolve`
  // would otherwise meet a set with neither pointer nor marker and fail, where with the marker it
  // falls back to the old layout.
  Status st = disk::sync_file(marker);
  if (!st) return std::move(st).error().wrap(fill("把文件刷到盘上失败：{}", marker));
  if (st = steps::fsync_dir(root); !st) return std::move(st).error();
  fs::path set = sets_path(root) / id;
  // Noted before it exists, so a folder left by a failed creation is removed as well.
  cleanup.note_set(set);
  if (st = secret_file::harden_dir(set); !st) return std::move(st).error();
  // Without old material nothing is copied, and the set is still marked ready and published.
  if (old) {
    if (st = copy_proved(root, set); !st) return std::move(st).error();
  }
  if (st = steps::fsync_set(set); !st) return std::move(st).error();
  if (st = mark_ready(set, id); !st) return std::move(st).error();
  stage("ready");
  // The set's entry in `identity-sets` has to be on disk before the pointer that names it.
  if (st = steps::fsync_dir(sets_path(root)); !st) return std::move(st).error();
  if (st = publish_pointer(root, id, cleanup); !st) return std::move(st).error();
  return set;
}

Result<fs::path> pin(const fs::path& root, const fs::path& answer) {
  static std::mutex mutex;
  static std::map<fs::path, fs::path> pinned;
  fs::path canon_root = tessomar_common::canon_path(root);
  fs::path canon_answer = tessomar_common::canon_path(answer);
  std::lock_guard<std::mutex> guard(mutex);
  // `emplace` leaves an existing entry alone, so `it` holds the first answer given for this root.
  // If that was the root itself, for want of file locks, a set published later by another process
  // ends in the error below.
  auto [it, fresh] = pinned.emplace(canon_root, canon_answer);
  if (!fresh && it->second != canon_answer)
    return Error::msg(fill("这次运行一直用的是 {}，而 {} 的活动身份已经换成 {}——\n"
                           "**绝不**在一次操作里混用两套身份。请重开砚舟再试。",
                           it->second, canon_root, canon_answer));
  return canon_answer;
}

// Under the lock: resolve again, then build when still nothing is ready.
Result<fs::path> build_locked(const fs::path& root) {
  // Another process may have published a set between the first look and the lock; that set is used
  // and no second one is built.
  auto again = resolve(root);
  if (!again) return std::move(again).error();
  if (again->ready) return again->folder;
  // Both this look and the new id come before the marker is written, so a failure here leaves
  // nothing to clean up.
  auto old = steps::any_old_material(root);
  if (!old) return std::move(old).error();
  auto id = steps::new_set_id();
  if (!id) return std::move(id).error();

  fs::path marker = marker_path(root);
  Status st = disk::write_private(marker, *id + "\n");
  if (!st) return std::move(st).error().wrap("写迁移状态失败");
  MarkerCleanup cleanup(marker);
  stage("marked");

  auto set = build(root, marker, *id, *old, cleanup);
  if (!set) {
    // Called by hand and not left to the destructor, so that leftovers are added to the build
    // error.
    Status cleared = cleanup.clear_now();
    if (!cleared) return std::move(set).error().wrap(fill("而且没能清干净：{}", cleared.error().to_string()));
    return std::move(set).error();
  }
  cleanup.disarm();
  // While the pointer exists the marker is not consulted. Were the pointer lost later, a leftover
  // marker would make `resolve` answer with the old layout and hide the error for sets without a
  // pointer, so a failed removal is reported although the set is already published.
  if (::unlink(marker.c_str()) != 0)
    return Error::sys(errno).wrap(fill("撤不掉迁移状态：{}——留着它会让读侧兜底永久哑掉", marker));
  if (st = steps::fsync_dir(root); !st) return std::move(st).error();
  return set;
}

// Takes the identity lock for the build and lets it go before the answer is pinned.
Result<fs::path> build_under_lock(const fs::path& root) {
  auto lock = tessomar_common::lock_exclusive(root / "identity.lock", kLockLimit);
  if (!lock) {
    // Without file locks no build can be made safe; the old layout is read where it lies.
    if (lock.error().kind() == ErrorKind::unsupported) return root;
    return std::move(lock).error().wrap("拿身份迁移锁失败");
  }
  return build_locked(root);
}

}  // namespace

Hooks& hooks() {
  static Hooks h;
  return h;
}

Result<Resolved> resolve(const fs::path& root) {
  fs::path pointer = pointer_path(root);
  auto text = tessomar_common::read_text(pointer, tessomar_common::file_bound::kRecord);
  if (!text) {
    // Only a missing pointer may lead to the old layout. Any other failure could hide a published
    // identity.
    if (text.error().errnum() != ENOENT)
      return std::move(text).error().wrap(fill("读身份指针失败：{}", pointer));
    // With the marker present a build is running or was cut off, so sets without a pointer are
    // expected and the old layout still counts.
    if (disk::lstat_of(marker_path(root))) return Resolved{root, false};
    fs::path sets = sets_path(root);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(sets.c_str()), ::closedir);
    if (!dir) {
      if (errno == ENOENT) return Resolved{root, false};
      return Error::sys(errno).wrap(fill("读身份集目录失败：{}", sets));
    }
    for (;;) {
      // `readdir` returns null both at the end and on failure; a cleared errno tells the two
      // apart.
      errno = 0;
      dirent* e = ::readdir(dir.get());
      if (!e) {
        if (errno != 0) return Error::sys(errno).wrap(fill("读身份集目录项失败：{}", sets));
        return Resolved{root, false};
      }
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      // One entry is enough, whatever its kind or name.
      return Error::msg(fill("有身份集却读不到指针（{}）——**绝不**当成首次启动去新生成一把身份。\n"
                             "请先确认这个文件是不是被误删了；`identity-sets/` 里那几套还在。",
                             pointer));
    }
  }
  std::string id(utf8::trim(*text));
  if (!is_hex_id(id))
    return Error::msg(fill("身份指针内容不像一个集合 id：{}——不猜，请先看看这个文件", pointer));
  fs::path set = sets_path(root) / id;
  // `lstat` does not follow links, so a link in place of the set folder fails the directory test
  // below.
  auto st = disk::lstat_of(set);
  if (!st)
    return Error::sys(errno).wrap(fill("身份指针指向的集合读不出来：{}——不猜，也绝不另生成一把新身份", set));
  if (!S_ISDIR(st->st_mode)) return Error::msg(fill("身份指针指向的不是一个目录：{}", set));
  fs::path ready = set / "ready";
  auto rst = disk::lstat_of(ready);
  // A missing, unreadable or irregular `ready`, or one that holds another id, falls through to the
  // error below.
  if (rst && S_ISREG(rst->st_mode)) {
    auto mark = tessomar_common::read_text(ready, tessomar_common::file_bound::kRecord);
    if (mark && utf8::trim(*mark) == id) return Resolved{set, true};
  }
  return Error::msg(fill("身份集没写完、或它的完成标记对不上（{}）——多半是写到一半掉电了。\n"
                         "**绝不**当成首次启动去新生成一把身份；`identity-sets/` 里那几套还在，\n"
                         "`superseded-*` 记着上一套是哪个。",
                         ready));
}

Result<fs::path> active(const fs::path& root) {
  auto first = resolve(root);
  if (!first) return std::move(first).error();
  if (first->ready) return pin(root, first->folder);

  // The root is hardened before the build writes its marker and sets into it.
  Status hard = secret_file::harden_dir(root);
  if (!hard) return std::move(hard).error();
  auto answer = build_under_lock(root);
  if (!answer) return answer;
  return pin(root, *answer);
}

}  // namespace tessomar_room::idset
