#pragma once
// Interface texts (Chinese, English) of the insert palette.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry tr_palette[] = {
    {"pal.empty",
     "没有可插入的卡片。",
     "No cards available to insert."},
    {"pal.esc_hint",
     "Esc 关闭",
     "Esc to close"},
    {"pal.placeholder",
     "搜索你写过的任意一张卡…",
     "Search any card you've ever written…"},
    {"pal.header_title",
     "Ctrl+I 万能插入 · 插入你写过的任意一张卡",
     "Ctrl+I Insert Anything · Insert any card you've written"},
    {"pal.insert_action",
     "插入 ↵",
     "Insert ↵"},
};
// clang-format on

}  // namespace i18n
