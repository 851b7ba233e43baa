#include "common/error.h"

#include <cerrno>
#include <cstring>

namespace tessomar_common {

Error Error::msg(std::string text, ErrorKind kind) {
  Error e;
  e.chain_.push_back(std::move(text));
  e.kind_ = kind;
  return e;
}

Error Error::sys(int errnum) {
  Error e;
  char buf[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  e.chain_.push_back(std::string(text) + " (os error " + std::to_string(errnum) + ")");
  e.errnum_ = errnum;
  if (errnum == EWOULDBLOCK) e.kind_ = ErrorKind::would_block;
  if (errnum == ENOTSUP || errnum == ENOSYS) e.kind_ = ErrorKind::unsupported;
  return e;
}

Error Error::sys(int errnum, ErrorKind kind) {
  Error e = sys(errnum);
  e.kind_ = kind;
  return e;
}

Error Error::wrap(std::string sentence) const& {
  Error copy = *this;
  return std::move(copy).wrap(std::move(sentence));
}

Error Error::wrap(std::string sentence) && {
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
  if (landed_) return std::move(*this);
  landed_ = true;
  return std::move(*this).wrap(std::move(sentence));
}

}  // namespace tessomar_common
