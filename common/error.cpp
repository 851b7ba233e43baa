/*
 * Builds Error values and words the system's error numbers. A number goes through two tables:
 * kReasons maps it to a key, several numbers sharing one, and kWords maps the key to a sentence.
 * The factories fill a chain with one sentence, and each wrap puts another in front, leaving
 * number, kind, mark and fault as they were.
 */
#include "common/error.h"

#include <cerrno>
#include <utility>

#include "common/record_fault.h"

namespace tessomar_common {

Error Error::msg(std::string text, ErrorKind kind) {
  Error e;
  e.chain_.push_back(std::move(text));
  e.kind_ = kind;
  return e;
}

namespace {

// The error numbers a file, folder or connection fails with, by the reason the author is told.
constexpr std::pair<int, std::string_view> kReasons[] = {
    {ENOENT, "errno.missing"},       {ENOTDIR, "errno.not_a_folder"}, {EISDIR, "errno.a_folder"},
    {EACCES, "errno.refused"},       {EPERM, "errno.refused"},        {ENOSPC, "errno.disk_full"},
    {EDQUOT, "errno.disk_full"},     {EROFS, "errno.read_only"},      {EEXIST, "errno.exists"},
    {ENOTEMPTY, "errno.exists"},     {ELOOP, "errno.link"},           {ENAMETOOLONG, "errno.too_long"},
    {EXDEV, "errno.across_disks"},   {EIO, "errno.disk_failed"},      {ENXIO, "errno.pipe"},
    {EAGAIN, "errno.busy"},          {EBUSY, "errno.busy"},           {ETXTBSY, "errno.busy"},
    {EMFILE, "errno.no_resources"},  {ENFILE, "errno.no_resources"},  {ENOMEM, "errno.no_resources"},
    {ETIMEDOUT, "errno.timed_out"},  {ECONNREFUSED, "errno.not_listening"},
};

// Each reason in the libraries' words; the interface's test holds them to its Chinese table.
constexpr std::pair<std::string_view, std::string_view> kWords[] = {
    {"errno.missing", "文件或文件夹不存在"},
    {"errno.not_a_folder", "路径上该是文件夹的地方是一个文件"},
    {"errno.a_folder", "这是一个文件夹，不是文件"},
    {"errno.refused", "没有权限"},
    {"errno.disk_full", "磁盘满了"},
    {"errno.read_only", "磁盘是只读的"},
    {"errno.exists", "那里已经有同名的文件或文件夹"},
    {"errno.link", "是符号链接，为了安全没有跟着走"},
    {"errno.too_long", "名字或路径太长"},
    {"errno.across_disks", "不能跨磁盘搬过去"},
    {"errno.disk_failed", "磁盘读写出错"},
    {"errno.pipe", "是管道或设备，后面没有东西在写"},
    {"errno.busy", "正被别的程序占着"},
    {"errno.no_resources", "系统资源不够了"},
    {"errno.timed_out", "等了太久没有应答"},
    {"errno.not_listening", "那里没有程序在听"},
};

}  // namespace

std::string_view system_reason_key(int errnum) {
  for (const auto& [number, key] : kReasons)
    if (number == errnum) return key;
  // A number added to kReasons needs its key in kWords too; otherwise system_reason_words falls
  // through to the bare number, as it does for this key.
  return "errno.other";
}

std::string system_reason_words(int errnum) {
  const std::string_view key = system_reason_key(errnum);
  for (const auto& [k, words] : kWords)
    if (k == key) return std::string(words);
  return "系统报了错误 " + std::to_string(errnum);
}

Error Error::sys(int errnum) {
  Error e;
  e.chain_.push_back(system_reason_words(errnum));
  e.errnum_ = errnum;
  // The kind is set apart from the wording: ENOTSUP and ENOSYS have no entry in kReasons, so their
  // text names the number while the kind still says unsupported.
  if (errnum == EWOULDBLOCK) e.kind_ = ErrorKind::would_block;
  if (errnum == ENOTSUP || errnum == ENOSYS) e.kind_ = ErrorKind::unsupported;
  return e;
}

Error Error::sys(int errnum, ErrorKind kind) {
  Error e = sys(errnum);
  // Replaces whatever kind the number alone would have given; text and number stay.
  e.kind_ = kind;
  return e;
}

Error Error::record(RecordFault fault) {
  // The words are taken first because the next line moves the fault away. It is held by a shared
  // pointer, so copies of the error share one unchanging fault.
  Error e = msg(record_fault_words(fault), ErrorKind::invalid);
  e.fault_ = std::make_shared<const RecordFault>(std::move(fault));
  return e;
}

Error Error::wrap(std::string sentence) const& {
  Error copy = *this;
  return std::move(copy).wrap(std::move(sentence));
}

Error Error::wrap(std::string sentence) && {
  // The front of the chain is the outermost sentence: wrapping "B" in "A" makes to_string give "A:
  // B".
  chain_.insert(chain_.begin(), std::move(sentence));
  return std::move(*this);
}

std::string Error::to_string() const {
  std::string out;
  for (const auto& part : chain_) {
    if (!out.empty()) out += ": ";
    out += part;
  }
  return out;
}

Error Error::mark_landed(std::string sentence) && {
  // With the mark already set, the new sentence is dropped, so layers that each mark the same
  // failure do not stack their sentences.
  if (landed_) return std::move(*this);
  landed_ = true;
  return std::move(*this).wrap(std::move(sentence));
}

}  // namespace tessomar_common
