#pragma once
// Interface texts (Chinese, English) of a shared book's last sync and an unreadable room, worded below the window.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_collab[] = {
    {"collab.synced_days",
     "{n} 天前",
     "{n} d ago"},
    {"collab.synced_hours",
     "{n} 小时前",
     "{n} h ago"},
    {"collab.synced_minutes",
     "{n} 分钟前",
     "{n} min ago"},
    {"collab.synced_unknown",
     "时间未知",
     "time unknown"},
    {"collab.room_unreadable",
     "⚠ 这本书的云端钥匙文件读不出来（{e}）。先别要新链接，那份钥匙多半还救得回来，去看看 ~/.tessomar/rooms/ 下那个文件。",
     "⚠ The room key file for this book can't be read ({e}). Don't ask for a new link yet; the key is probably recoverable. Take a look at the file under ~/.tessomar/rooms/."},
    {"collab.synced_just_now",
     "刚刚",
     "just now"},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_collab_keys = 6;

}  // namespace i18n
