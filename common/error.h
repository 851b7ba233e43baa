#pragma once
// Errors are values: a finished sentence for the author over an optional chain of causes. The chain
// is shown outermost first, joined by ": ". No exception crosses a library boundary.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_common {

struct RecordFault;

// What went wrong, for code and tests to tell errors apart; the sentences are for people. A wrapped
// error keeps the kind of its cause.
enum class ErrorKind : std::uint8_t {
  other,              // nothing a caller needs to tell apart
  would_block,        // a lock or resource is held by somebody else
  unsupported,        // the volume or system cannot do the operation
  not_found,          // the node, entry or record asked for is not there
  invalid,            // the caller's input breaks a rule (a name, a format, a place in the tree)
  read_only,          // the handle may not write (opened read-only, or its record was unreadable)
  changed_elsewhere,  // the file changed since it was read; nothing was overwritten
  project_gone,       // the project's record left the disk (released or deleted elsewhere)
  placeholder,        // a cloud placeholder whose data is not on this machine
  too_large,          // a file larger than any file of its kind can be, refused unread
  not_regular,        // a link, pipe or device where a plain file or a folder belongs, refused unopened
};

class Error {
 public:
  // An error the system makes itself, with a finished sentence.
  static Error msg(std::string text, ErrorKind kind = ErrorKind::other);
  // A failed system call: the text is its reason in the libraries' own words (system_reason_words),
  // never the system's English or its number alone; the error number is kept.
  static Error sys(int errnum);
  // The same under a kind of the caller's (a link refused by O_NOFOLLOW is not_regular, say).
  static Error sys(int errnum, ErrorKind kind);
  // A stored record's reader's fault (common/record_fault.h): its sentence is the fault in the
  // libraries' words, its kind `invalid`, and the fault is kept for a window to word it anew.
  static Error record(RecordFault fault);

  // The same error under a new outer sentence (the cause keeps its number, kind and mark).
  Error wrap(std::string sentence) const&;
  Error wrap(std::string sentence) &&;

  // The error of an operation whose change reached the disk although a later step failed: the
  // caller must reload its view instead of assuming nothing happened. `sentence` goes on top once;
  // an error that carries the mark already comes back as it is.
  Error mark_landed(std::string sentence) &&;
  bool landed() const { return landed_; }

  // The whole chain, outermost first, joined by ": ".
  std::string to_string() const;
  // The outermost sentence alone.
  const std::string& message() const { return chain_.front(); }
  const std::vector<std::string>& chain() const { return chain_; }
  // The system error number of the innermost cause, or 0 when the error is not a system one.
  int errnum() const { return errnum_; }
  ErrorKind kind() const { return kind_; }
  // The record reader's fault behind the error (kept through wraps), or null.
  const RecordFault* record_fault() const { return fault_.get(); }

 private:
  std::vector<std::string> chain_;
  int errnum_ = 0;
  ErrorKind kind_ = ErrorKind::other;
  bool landed_ = false;
  std::shared_ptr<const RecordFault> fault_;
};

// The reason a failed system call with the error number `errnum` is told by, as the key of its
// phrase in the interface's tables ("errno.missing", "errno.link", ...; "errno.other" for a number
// with no reason of its own): the one list of which numbers mean which reason.
std::string_view system_reason_key(int errnum);
// That reason in the libraries' own words (Chinese, the texts' language), as the interface's
// Chinese table words it; a number with no reason of its own is named.
std::string system_reason_words(int errnum);

}  // namespace tessomar_common
