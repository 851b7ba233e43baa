#pragma once
// Interface texts (Chinese, English) of the overlays' escape hint.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry tr_palette[] = {
    {"pal.esc_hint",
     "Esc 关闭",
     "Esc to close"},
};
// clang-format on

}  // namespace i18n
