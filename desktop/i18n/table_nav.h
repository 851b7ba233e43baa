#pragma once
// Texts of the window's navigation and the studio's frame.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_nav[] = {
    {"mode.body", "卡片编辑", "Write"},
    {"mode.wall", "卡片列表", "Cards"},
    {"brand.name", "砚舟", "Tessomar"},
    {"brand.title", "砚舟", "Tessomar"},
    {"mode.stitch", "卡片拼接", "Stitch"},
    {"screen.chat", "对话", "Chat"},
    {"screen.home", "首页", "Home"},
    {"screen.trash", "回收站", "Trash"},
    {"screen.studio", "写作", "Studio"},
    {"screen.account", "账号", "Account"},
    {"screen.projects", "项目", "Projects"},
    {"screen.settings", "设置", "Settings"},
};
// clang-format on

}  // namespace i18n
