#pragma once
// The failures the update's steps give: a kind and the text of a key of the text tables, with the
// system's reason filled in where the text has a place for it.

#include <string>
#include <string_view>

#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/update/updater.h"

namespace tessomar_desktop::updater {

inline Failure fail(FailureKind kind, std::string_view key) { return Failure::of(kind, std::string(i18n::tr(key))); }
inline Failure fail(FailureKind kind, std::string_view key, std::string_view e) {
  return Failure::of(kind, i18n::trf(key, {{"e", e}}));
}

// The reason of the failed call `err` in the window's language, never the system's own words.
inline std::string errno_text(int err) { return i18n::system_reason(err); }

}  // namespace tessomar_desktop::updater
