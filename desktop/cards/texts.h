#pragma once
// Interface texts (Chinese, English) of the card tree's filter, search and rename.
// Entries stay ordered by key length, then by key bytes; the list of the window's tables
// (desktop/main/window_texts.cpp) checks the order when it compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_sidebar[] = {
    {"tree.filter",
     "筛选",
     "Filter"},
    {"tree.no_match",
     "无匹配卡片",
     "No matching cards"},
    {"tree.filter_all",
     "全部",
     "All"},
    {"tree.reveal_tip",
     "跳到正在编辑的那张卡",
     "Jump to the card you're editing"},
    {"tree.clear_filter",
     "清除筛选",
     "Clear filter"},
    {"tree.filter_empty",
     "没有这个状态的卡片",
     "No cards with this status"},
    {"tree.restore_icon",
     "⟲ 还原",
     "⟲ Restore"},
    {"tree.expand_all_tip",
     "把所有文件夹都展开（并清除筛选）",
     "Expand every folder (also clears filters)"},
    {"tree.collapse_all_tip",
     "把所有文件夹都折起来（并清除筛选）",
     "Collapse every folder (also clears filters)"},
    {"tree.rename_placeholder",
     "新名称",
     "New name"},
    {"tree.search_placeholder",
     "搜索…",
     "Search…"},
};
// clang-format on

}  // namespace i18n
