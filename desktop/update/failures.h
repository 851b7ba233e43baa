#pragma once
// The failures the update's steps give: a kind and the text of a key of the text tables, with the
// system's reason filled in where the text has a place for it.

#include <string>
#include <string_view>

#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/update/updater.h"

namespace tessomar_desktop::updater {

// Each keeps its phrase, so that a status showing it reads in the language of the moment.
inline Failure fail(FailureKind kind, std::string_view key) { return Failure::of(kind, i18n::Phrase::of(key)); }
inline Failure fail(FailureKind kind, std::string_view key, i18n::Phrase e) {
  return Failure::of(kind, i18n::Phrase::of(key, {i18n::Phrase::arg("e", std::move(e))}));
}
inline Failure fail(FailureKind kind, std::string_view key, std::string_view e) {
  return fail(kind, key, i18n::Phrase(std::string(e)));
}

// The reason of the failed call `err` in the window's language, never the system's own words.
inline i18n::Phrase errno_text(int err) { return i18n::system_reason_phrase(err); }

}  // namespace tessomar_desktop::updater
