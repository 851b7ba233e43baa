/*
 * Builds failures, the phrase overload going through the string one.
 */
#include "desktop/failure/failure.h"

namespace tessomar_desktop {

Failure Failure::of(FailureKind kind, std::string message) {
  Failure f;
  f.kind = kind;
  f.message = std::move(message);
  return f;
}

Failure Failure::of(FailureKind kind, i18n::Phrase text) {
  // The wording is read before `text` is moved from.
  Failure f = of(kind, text.text());
  f.text = std::move(text);
  return f;
}

}  // namespace tessomar_desktop
