#pragma once
// Interface texts (Chinese, English) of the card wall.
// Entries stay ordered by key length, then by key bytes; the list of the window's tables
// (desktop/main/window_texts.cpp) checks the order when it compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_wall[] = {
    {"tag.folder",
     "文件夹",
     "Folder"},
    {"wall.merge_one",
     "组合成一张",
     "Combine into one"},
    {"wall.last_edited",
     "上次改动 {t}",
     "Last edited {t}"},
    {"wall.new_card_btn",
     "+ 卡片",
     "+ Card"},
    {"wall.new_first_card",
     "+ 新建第一张卡",
     "+ Create your first card"},
    {"wall.new_folder_btn",
     "+ 文件夹",
     "+ Folder"},
    {"wall.hint_root_empty",
     "还没有卡片。新建第一张，开始把想法铺成卡片。",
     "No cards yet. Create your first one to start turning ideas into cards."},
    {"empty.no_content_title",
     "白纸一张，随时开写",
     "A blank page, ready when you are"},
    {"wall.hint_folder_empty",
     "这个文件夹还没有内容。新建卡片或文件夹，开始整理。",
     "This folder is empty. Create a card or folder to start organizing."},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_wall_keys = 9;

}  // namespace i18n
