#include "workspace/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/fs.h"
#include "common/ident.h"

namespace tessomar_workspace::journal {

namespace {

using tessomar_common::Error;
using tessomar_common::Fd;
namespace common = tessomar_common;

constexpr std::string_view kMagic = "TSMJRNL1";
constexpr char kHeader = 'H';
constexpr char kText = 'T';
constexpr std::size_t kChecksumBytes = 8;
constexpr std::size_t kRecordHead = 1 + 8 + 4 + kChecksumBytes;  // kind, time, length, checksum
// Old records are dropped once the journal is this many times its text (and past a floor).
constexpr std::uint64_t kCompactFloor = 1 << 20;
constexpr std::uint64_t kCompactFactor = 8;

void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t get_le(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

std::string checksum(std::string_view covered) {
  auto digest = common::sha256_digest(covered);
  return std::string(reinterpret_cast<const char*>(digest.data()), kChecksumBytes);
}

std::int64_t millis(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

std::string record(char kind, std::chrono::system_clock::time_point at, std::string_view payload) {
  std::string covered;
  covered += kind;
  put_le(covered, static_cast<std::uint64_t>(millis(at)), 8);
  put_le(covered, payload.size(), 4);
  covered += payload;
  std::string out = covered.substr(0, 13) + checksum(covered);
  out += payload;
  return out;
}

std::string header_record(const CardRef& card, std::chrono::system_clock::time_point at) {
  return record(kHeader, at, card.project + '\0' + card.card);
}

Status create_private_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_symlink(folder, ec)) return Error::msg("日志文件夹是一个符号链接，拒绝使用：" + folder.string());
  fs::create_directories(folder, ec);
  if (ec) return Error::sys(ec.value()).wrap("无法创建日志文件夹：" + folder.string());
  if (::chmod(folder.c_str(), 0700) != 0) return Error::sys(errno).wrap("无法设置日志文件夹的权限：" + folder.string());
  return {};
}

Result<Fd> open_for_append(const fs::path& file, bool truncate) {
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0), 0600));
  if (!fd.valid()) return Error::sys(errno).wrap("无法打开恢复日志：" + file.string());
  return fd;
}

}  // namespace

fs::path folder_of(const fs::path& profile_dir) { return profile_dir / "journal"; }

fs::path file_of(const fs::path& folder, const CardRef& card) {
  return folder / (common::sha256_hex(card.project + '\0' + card.card).substr(0, 32) + ".journal");
}

Result<std::optional<Found>> read(const fs::path& file) {
  Result<std::string> bytes = common::read_whole(file, O_NOFOLLOW);
  if (!bytes) return std::move(bytes).error().wrap("无法读取恢复日志：" + file.string());
  std::string_view in = *bytes;
  if (!in.starts_with(kMagic)) return Error::msg("不是恢复日志：" + file.string());

  std::optional<CardRef> card;
  std::optional<Found> found;
  for (std::size_t at = kMagic.size(); in.size() - at >= kRecordHead;) {
    const char kind = in[at];
    const std::uint64_t time = get_le(in, at + 1, 8);
    const std::uint64_t length = get_le(in, at + 9, 4);
    if (in.size() - at - kRecordHead < length) break;  // torn: the process died while writing it
    std::string covered(in.substr(at, 13));
    covered += in.substr(at + kRecordHead, length);
    if (checksum(covered) != in.substr(at + 13, kChecksumBytes)) break;
    std::string_view payload = in.substr(at + kRecordHead, length);
    at += kRecordHead + length;
    if (!card) {
      std::size_t nul = payload.find('\0');
      if (kind != kHeader || nul == std::string_view::npos) break;
      card = CardRef{std::string(payload.substr(0, nul)), std::string(payload.substr(nul + 1))};
    } else if (kind == kText) {
      found = Found{*card, std::string(payload),
                    std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<std::int64_t>(time))),
                    file};
    }
  }
  if (!card) return Error::msg("恢复日志的开头已损坏：" + file.string());
  return found;
}

std::vector<Found> list(const fs::path& folder) {
  std::vector<Found> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".journal" || !it->is_regular_file(ec)) continue;
    Result<std::optional<Found>> found = read(it->path());
    if (found && *found) out.push_back(std::move(**found));
  }
  std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) { return a.written < b.written; });
  return out;
}

Result<Writer> Writer::start(const fs::path& folder, const CardRef& card) {
  if (Status made = create_private_folder(folder); !made) return std::move(made).error();
  const fs::path file = file_of(folder, card);
  Result<Fd> fd = open_for_append(file, true);
  if (!fd) return std::move(fd).error();
  std::string head(kMagic);
  head += header_record(card, std::chrono::system_clock::now());
  if (Status wrote = common::write_all(fd->get(), head); !wrote)
    return std::move(wrote).error().wrap("无法写入恢复日志：" + file.string());
  return Writer(file, card, std::move(*fd), head.size());
}

Status Writer::append(std::string_view text, std::chrono::system_clock::time_point at) {
  if (size_ > kCompactFloor && size_ > kCompactFactor * (text.size() + kRecordHead)) return compact(text, at);
  std::string bytes = record(kText, at, text);
  if (Status wrote = common::write_all(fd_.get(), bytes); !wrote)
    return std::move(wrote).error().wrap("无法写入恢复日志：" + file_.string());
  size_ += bytes.size();
  return {};
}

Status Writer::compact(std::string_view text, std::chrono::system_clock::time_point at) {
  std::string bytes(kMagic);
  bytes += header_record(card_, at);
  bytes += record(kText, at, text);
  if (Status wrote = common::atomic_write_durable(file_, bytes); !wrote) return wrote;
  Result<Fd> fd = open_for_append(file_, false);
  if (!fd) return std::move(fd).error();
  fd_ = std::move(*fd);
  size_ = bytes.size();
  return {};
}

Status Writer::sync() {
  if (::fdatasync(fd_.get()) != 0) return Error::sys(errno).wrap("无法把恢复日志写到磁盘：" + file_.string());
  return {};
}

Status discard(const fs::path& folder, const CardRef& card) {
  const fs::path file = file_of(folder, card);
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return Error::sys(errno).wrap("无法删除恢复日志：" + file.string());
  return {};
}

Keeper::Keeper(fs::path folder, std::chrono::milliseconds sync_every)
    : folder_(std::move(folder)), sync_every_(sync_every), worker_([this] { run(); }) {}

Keeper::~Keeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void Keeper::post(const CardRef& card, std::string text) {
  {
    std::lock_guard lock(mutex_);
    pending_[card] = Pending{std::move(text)};
    ++posted_;
  }
  wake_.notify_all();
}

void Keeper::clear(const CardRef& card) {
  {
    std::lock_guard lock(mutex_);
    pending_[card] = Pending{std::nullopt};
    ++posted_;
  }
  wake_.notify_all();
}

void Keeper::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = posted_;
  flush_upto_ = std::max(flush_upto_, target);
  sync_now_ = true;
  wake_.notify_all();
  done_.wait(lock, [&] { return synced_ >= target; });
}

std::optional<std::string> Keeper::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void Keeper::run() {
  std::unique_lock lock(mutex_);
  auto last_sync = std::chrono::steady_clock::now();
  while (true) {
    if (pending_.empty() && !sync_now_ && !stopping_) {
      if (dirty_)
        wake_.wait_until(lock, last_sync + sync_every_, [&] { return !pending_.empty() || sync_now_ || stopping_; });
      else
        wake_.wait(lock, [&] { return !pending_.empty() || sync_now_ || stopping_; });
    }
    std::map<CardRef, Pending> batch;
    batch.swap(pending_);
    const std::uint64_t upto = posted_;
    const bool stop = stopping_;
    lock.unlock();
    for (auto& [card, pending] : batch) write_one(card, std::move(pending));
    lock.lock();
    const bool due = std::chrono::steady_clock::now() - last_sync >= sync_every_;
    if (sync_now_ || stop || (dirty_ && due)) {
      sync_now_ = false;
      lock.unlock();
      sync_all();
      lock.lock();
      last_sync = std::chrono::steady_clock::now();
      synced_ = upto;
      // A post that came after this round's batch was taken is still owed to a waiting flush.
      sync_now_ = flush_upto_ > synced_;
      done_.notify_all();
    }
    if (stop && pending_.empty()) return;
  }
}

void Keeper::write_one(const CardRef& card, Pending pending) {
  Status result;
  if (!pending.text) {
    writers_.erase(card);
    result = discard(folder_, card);
  } else {
    auto writer = writers_.find(card);
    if (writer == writers_.end()) {
      Result<Writer> started = Writer::start(folder_, card);
      if (!started) {
        result = std::move(started).error();
      } else {
        writer = writers_.emplace(card, std::move(*started)).first;
      }
    }
    if (writer != writers_.end()) {
      result = writer->second.append(*pending.text, std::chrono::system_clock::now());
      if (result) dirty_ = true;
    }
  }
  std::lock_guard lock(mutex_);
  failure_ = result ? std::nullopt : std::optional<std::string>(result.error().to_string());
}

void Keeper::sync_all() {
  if (!dirty_) return;
  Status last;
  for (auto& [card, writer] : writers_)
    if (Status synced = writer.sync(); !synced) last = std::move(synced);
  dirty_ = false;
  if (!last) {
    std::lock_guard lock(mutex_);
    failure_ = last.error().to_string();
  }
}

}  // namespace tessomar_workspace::journal
