#pragma once
// Interface texts (Chinese, English) of a cloud shelf's failed answer, worded by the companion runner.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_shelf[] = {
    {"shelf.err_failed",
     "这一趟没成。稍后再试一次。",
     "This attempt didn't go through. Try again in a moment."},
    {"shelf.err_bad_receipt",
     "这一趟的回执读不懂。操作可能已经完成，在项目页点那枚云图标，选「刷新目录」核对一下。",
     "Couldn't read this run's receipt. The operation may have completed; on the Projects page, click the cloud icon and choose \"Refresh catalog\" to check."},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_shelf_keys = 2;

}  // namespace i18n
