#pragma once
// Interface texts (Chinese, English) the find panel, the jump list and the command palette share with the libraries below the window: counts, a failed search, the split command and its notes.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_cmdk[] = {
    {"find.many",
     "找到 {n} 处。",
     "Found {n} {n:match|matches}."},
    {"jump.total",
     "共 {n} 张卡",
     "{n} {n:card|cards}"},
    {"find.failed",
     "检索失败，再试一次。",
     "Search failed. Try again."},
    {"cmdk.cmd_split",
     "拆分当前卡（标题 / 段落 / 句子）",
     "Split This Card (by heading / paragraph / sentence)"},
    {"cmdk.no_preview_in_focus",
     "专注模式下不可预览（专注=写）",
     "Preview is unavailable in focus mode"},
    {"toast.card_hidden_for_nav",
     "当前这张卡被折起来了（或被筛掉了），先让它在左栏显示出来",
     "The current card is collapsed or filtered out — show it in the sidebar first"},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_cmdk_keys = 6;

}  // namespace i18n
