#include "common/file_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/fd.h"
#include "common/fill.h"
#include "common/fs.h"
#include "platform/fs.h"

namespace tessomar_common {

FileBatch::FileBatch(fs::path staging) : staging_(std::move(staging)) {}

FileBatch::~FileBatch() { clear(); }

Result<std::size_t> FileBatch::stage(std::string_view bytes) {
  if (entries_.empty()) {
    std::error_code ec;
    fs::create_directories(staging_, ec);
    if (ec) return Error::sys(ec.value());
  }
  fs::path path = staging_ / fill("{}.{}", ::getpid(), entries_.size());
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) return Error::sys(errno);
  Status st = write_all(fd.get(), bytes);
  if (Status closed = close_checked(fd); !closed && st) st = std::move(closed);
  if (!st) {
    ::unlink(path.c_str());
    return std::move(st).error();
  }
  entries_.push_back({std::move(path), bytes.size(), false, false});
  ++staged_;
  staged_bytes_ += bytes.size();
  return entries_.size() - 1;
}

Status FileBatch::flush() {
  if (entries_.empty()) return {};
  if (platform::sync_volume(staging_.c_str()) != 0) return Error::sys(errno);
  for (Entry& e : entries_) e.flushed = true;
  return {};
}

Status FileBatch::publish(std::size_t n, const fs::path& target) {
  if (n >= entries_.size() || entries_[n].published) return Error::msg("暂存文件编号无效");
  Entry& e = entries_[n];
  if (!e.flushed) return Error::msg("暂存文件还没落盘，不能起名");
  Status st = rename_no_clobber(e.path, target);
  if (!st && st.error().errnum() == EXDEV) {
    Result<std::string> bytes = read_whole(e.path, O_NOFOLLOW);
    if (!bytes) return std::move(bytes).error();
    st = create_new(target, *bytes);
    if (st) ::unlink(e.path.c_str());
  }
  if (!st) return st;
  e.published = true;
  --staged_;
  staged_bytes_ -= e.bytes;
  return {};
}

void FileBatch::clear() {
  for (const Entry& e : entries_)
    if (!e.published) ::unlink(e.path.c_str());
  entries_.clear();
  staged_ = 0;
  staged_bytes_ = 0;
}

}  // namespace tessomar_common
