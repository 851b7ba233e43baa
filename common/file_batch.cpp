/*
 * Writes files under private names in a staging folder and later moves them to their real names.
 * Calls go in the order stage, flush, publish; each entry records how far it has come, and publish
 * refuses one that was not flushed. Published entries stay in the list, so the numbers given out
 * hold until clear.
 */
#include "common/file_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd.h"
#include "common/fill.h"
#include "common/fs.h"
#include "platform/fs.h"

namespace tessomar_common {

FileBatch::FileBatch(Folder root, std::string staging) : root_(std::move(root)), staging_rel_(std::move(staging)) {}

FileBatch::~FileBatch() { clear(); }

Result<std::size_t> FileBatch::stage(std::string_view bytes) {
  if (!staging_) {
    Result<Folder> made = root_.make_below(staging_rel_);
    if (!made) return std::move(made).error();
    staging_ = std::move(made).value();
  }
  std::string name = fill("{}.{}", ::getpid(), entries_.size());
  Fd fd(platform::create_at(staging_->fd(), name.c_str(), 0666));
  if (!fd.valid()) return Error::sys(errno);
  Status st = write_all(fd.get(), bytes);
  // The file is closed even after a failed write, and the first of the two errors is the one
  // reported.
  if (Status closed = close_checked(fd); !closed && st) st = std::move(closed);
  if (!st) {
    ::unlinkat(staging_->fd(), name.c_str(), 0);
    return std::move(st).error();
  }
  entries_.push_back({std::move(name), bytes.size(), false, false});
  ++staged_;
  staged_bytes_ += bytes.size();
  return entries_.size() - 1;
}

Status FileBatch::flush() {
  if (entries_.empty()) return {};
  if (::syncfs(staging_->fd()) != 0) return Error::sys(errno);
  // Only entries present now are marked; a file staged later needs another flush before it can be
  // published.
  for (Entry& e : entries_) e.flushed = true;
  return {};
}

Status FileBatch::publish(std::size_t n, std::string_view rel) {
  if (n >= entries_.size() || entries_[n].published) return Error::msg("暂存文件编号无效");
  Entry& e = entries_[n];
  if (!e.flushed) return Error::msg("暂存文件还没落盘，不能起名");
  Status st = staging_->move(e.name, root_, rel);
  // A rename cannot cross volumes, so the bytes are read back, at most as many as were staged, and
  // written anew. The staged file goes only once the new one stands.
  if (!st && st.error().errnum() == EXDEV) {
    Result<std::string> bytes = staging_->read(e.name, FileBound{e.bytes, "暂存文件"});
    if (!bytes) return std::move(bytes).error();
    st = root_.create_new(rel, *bytes);
    if (st) ::unlinkat(staging_->fd(), e.name.c_str(), 0);
  }
  if (!st) return st;
  e.published = true;
  --staged_;
  staged_bytes_ -= e.bytes;
  return {};
}

void FileBatch::clear() {
  // staging_ is set whenever there is an entry, so it can be used here without a check.
  for (const Entry& e : entries_)
    if (!e.published) ::unlinkat(staging_->fd(), e.name.c_str(), 0);
  entries_.clear();
  staged_ = 0;
  staged_bytes_ = 0;
}

}  // namespace tessomar_common
