#pragma once
// The text of a key in the current language, as a string the update's tests compare with.

#include <string>
#include <string_view>

#include "desktop/i18n/i18n.h"

namespace tsm_update_test {

inline std::string tr(std::string_view key) { return std::string(i18n::tr(key)); }

}  // namespace tsm_update_test
