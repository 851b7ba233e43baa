#pragma once
// Errors are values: a finished sentence for the author over an optional chain of causes. The chain
// is shown outermost first, joined by ": ". No exception crosses a library boundary.

#include <string>
#include <string_view>
#include <vector>

namespace tessomar_common {

enum class ErrorKind {
  other,
  would_block,  // a lock or resource is held by somebody else
  unsupported,  // the volume or system cannot do the operation
};

class Error {
 public:
  // An error the system makes itself, with a finished sentence.
  static Error msg(std::string text, ErrorKind kind = ErrorKind::other);
  // A failed system call: the text is the system's own, the error number is kept.
  static Error sys(int errnum);

  // The same error under a new outer sentence (the cause keeps its number and kind).
  Error wrap(std::string sentence) const&;
  Error wrap(std::string sentence) &&;

  // The whole chain, outermost first, joined by ": ".
  std::string to_string() const;
  // The outermost sentence alone.
  const std::string& message() const { return chain_.front(); }
  const std::vector<std::string>& chain() const { return chain_; }
  // The system error number of the innermost cause, or 0 when the error is not a system one.
  int errnum() const { return errnum_; }
  ErrorKind kind() const { return kind_; }
  // Whether any sentence of the chain is exactly `text` (markers such as 已落地磁盘 are tested so).
  bool has(std::string_view text) const;

 private:
  std::vector<std::string> chain_;
  int errnum_ = 0;
  ErrorKind kind_ = ErrorKind::other;
};

}  // namespace tessomar_common
