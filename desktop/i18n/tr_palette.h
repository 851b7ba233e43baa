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

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t tr_palette_keys = 1;

}  // namespace i18n
