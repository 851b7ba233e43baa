#pragma once
// Interface texts (Chinese, English) the widget kit and the window's ground floor word: the themes' names, the rebuild button, the export folder's default and the upload notice.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_settings[] = {
    {"theme.night",
     "夜",
     "Night"},
    {"theme.paper",
     "纸白",
     "Paper"},
    {"theme.sepia",
     "暖",
     "Sepia"},
    {"theme.slate",
     "灰",
     "Slate"},
    {"sync.rebuild_btn",
     "重新备份一次",
     "Back up again"},
    {"sync.upload_all_done",
     "**{n} 本书已经在云上了。**",
     "**{n} {n:book is|books are} now in the cloud.**"},
    {"settings.export_dir_home",
     "主文件夹",
     "Home folder"},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_settings_keys = 7;

}  // namespace i18n
