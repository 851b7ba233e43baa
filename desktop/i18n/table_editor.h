#pragma once
// Interface texts (Chinese, English) of the card editor: its placeholder, search, edit actions and preview tips.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_editor[] = {
    {"action.cut",
     "剪切",
     "Cut"},
    {"action.copy",
     "复制",
     "Copy"},
    {"action.redo",
     "重做",
     "Redo"},
    {"action.undo",
     "撤销",
     "Undo"},
    {"action.paste",
     "粘贴",
     "Paste"},
    {"action.select_all",
     "全选",
     "Select All"},
    {"editor.placeholder",
     "在此写作…… 快写慢改：先把想法铺成卡片，再慢慢打磨。",
     "Write here… Draft fast, revise slow: lay ideas down as cards, polish later."},
    {"editor.search_none",
     "没有匹配",
     "No matches"},
    {"preview.tip_render",
     "预览渲染效果",
     "Preview the rendered output"},
    {"editor.line_too_long",
     "这样一行会长过 1 MB（约 35 万字没有换行），比卡片的一行能有的还长；没有加进去，换一行再写或粘贴",
     "That would make a line over 1 MB long (some 350,000 characters without a break), longer than a "
     "card's line may be. Nothing was added: start a new line and write or paste there"},
    {"preview.tip_back_edit",
     "回到编辑",
     "Back to editing"},
    {"editor.keep_both_title",
     "{title}（我的版本）",
     "{title} (my version)"},
    {"editor.search_placeholder",
     "在这张卡里查找",
     "Find in this card"},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_editor_keys = 13;

}  // namespace i18n
