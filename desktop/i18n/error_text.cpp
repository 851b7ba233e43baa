/*
 * Words library errors for the author in two forms: error_text gives a finished string in the
 * current language, error_phrase a phrase whose language is chosen when it is shown. In English
 * and in phrases, a stored record's fault takes the place of the sentence for the error's kind.
 * Both forms take the reason of a failed system call from system_reason_phrase.
 */
#include "desktop/i18n/error_text.h"

#include <utility>

#include "common/record_fault.h"
#include "desktop/i18n/i18n.h"

namespace i18n {

namespace {

using tessomar_common::ErrorKind;

std::string_view kind_key(const tessomar_common::Error& e) {
  switch (e.kind()) {
    case ErrorKind::would_block:
      return "error.would_block";
    case ErrorKind::unsupported:
      return "error.unsupported";
    case ErrorKind::not_found:
      return "error.not_found";
    case ErrorKind::invalid:
      return "error.invalid";
    case ErrorKind::read_only:
      return "error.read_only";
    case ErrorKind::changed_elsewhere:
      return "error.changed_elsewhere";
    case ErrorKind::project_gone:
      return "error.project_gone";
    case ErrorKind::placeholder:
      return "error.placeholder";
    case ErrorKind::too_large:
      return "error.too_large";
    case ErrorKind::not_regular:
      return "error.not_regular";
    case ErrorKind::other:
      break;
  }
  // Reached for `other`: with an error number the general system sentence is used, since callers
  // add the reason after it.
  return e.errnum() != 0 ? "error.system" : "error.other";
}

// A stored record's fault as its phrase: the same keys and values the library worded it by.
Phrase phrase_of(const tessomar_common::Worded& w) {
  Phrase p(w.words);
  if (!w.key.empty()) {
    std::vector<Phrase> args;
    args.reserve(w.args.size());
    for (const tessomar_common::Worded& a : w.args) args.push_back(phrase_of(a));
    p = Phrase::of(w.key, std::move(args));
  }
  // Set last, because Phrase::of above replaces the whole phrase and would drop a name set
  // earlier.
  p.name = w.name;
  return p;
}

Phrase record_phrase(const tessomar_common::RecordFault& fault) {
  return Phrase::of("error.record", {Phrase::arg("fault", phrase_of(tessomar_common::worded(fault)))});
}

}  // namespace

Phrase system_reason_phrase(int errnum) {
  const std::string_view key = tessomar_common::system_reason_key(errnum);
  // Only this fallback key is given the number, so an unrecognised error can still be told by it.
  if (key != "errno.other") return Phrase::of(key);
  return Phrase::of("errno.other", {Phrase::arg("n", std::to_string(errnum))});
}

std::string system_reason(int errnum) { return system_reason_phrase(errnum).text(); }

std::string error_text(const tessomar_common::Error& e, std::string_view path) {
  if (!EN.load(std::memory_order_relaxed)) {
    if (e.errnum() == 0) return e.to_string();
    // The innermost sentence of a failed call is the system's own: its reason stands in for it.
    std::string text;
    // Leaves out the last link: a chain of A, B, C becomes "A: B: " and then the reason. Writing
    // `i + 1 < size` also keeps an empty chain from wrapping below zero.
    for (std::size_t i = 0; i + 1 < e.chain().size(); ++i) text += e.chain()[i] + ": ";
    return text + system_reason(e.errnum());
  }
  std::string text;
  if (e.landed()) text = std::string(tr("error.landed")) + ": ";
  if (const tessomar_common::RecordFault* fault = e.record_fault()) text += record_phrase(*fault).text();
  else text += tr(kind_key(e));
  if (e.errnum() != 0) text += ": " + system_reason(e.errnum());
  if (path.empty()) return text;
  return trf("error.in_file", {{"e", text}, {"path", path}});
}

Phrase error_phrase(const tessomar_common::Error& e) {
  // A record fault is the whole phrase; no system reason is added to it here.
  if (const tessomar_common::RecordFault* fault = e.record_fault()) return record_phrase(*fault);
  Phrase kind = Phrase::of(kind_key(e));
  if (e.errnum() == 0) return kind;
  return Phrase::of("error.with_reason", {Phrase::arg("e", std::move(kind)), Phrase::arg("reason", system_reason_phrase(e.errnum()))});
}

}  // namespace i18n
