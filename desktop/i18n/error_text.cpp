#include "desktop/i18n/error_text.h"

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
  return e.errnum() != 0 ? "error.system" : "error.other";
}

}  // namespace

std::string system_words(int errnum) { return tessomar_common::Error::sys(errnum).message(); }

Phrase error_phrase(const tessomar_common::Error& e) {
  Phrase kind = Phrase::of(kind_key(e));
  if (e.errnum() == 0) return kind;
  return Phrase::of("error.with_system", {Phrase::arg("e", std::move(kind)), Phrase::arg("sys", system_words(e.errnum()))});
}

std::string error_text(const tessomar_common::Error& e, std::string_view path) {
  if (!EN.load(std::memory_order_relaxed)) return e.to_string();
  std::string text;
  if (e.landed()) text = std::string(tr("error.landed")) + ": ";
  text += tr(kind_key(e));
  if (e.errnum() != 0) text += ": " + system_words(e.errnum());
  if (path.empty()) return text;
  return trf("error.in_file", {{"e", text}, {"path", path}});
}

}  // namespace i18n
