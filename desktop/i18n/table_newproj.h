#pragma once
// Interface texts (Chinese, English) of the new-project dialog and its template categories.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_newproj[] = {
    {"np.title",
     "新建项目",
     "New Project"},
    {"field.title",
     "标题",
     "Title"},
    {"action.close",
     "关闭",
     "Close"},
    {"action.cancel",
     "取消",
     "Cancel"},
    {"action.create",
     "创建",
     "Create"},
    {"category.book",
     "图书",
     "Book"},
    {"category.life",
     "生活",
     "Life"},
    {"category.paper",
     "论文",
     "Paper"},
    {"np.footer_hint",
     "选好模板即可创建 · 标题可留空（用模板名）",
     "Pick a template to create · leave the title blank to use the template's name"},
    {"category.column",
     "专栏",
     "Column"},
    {"np.no_templates",
     "暂无可用模版",
     "No templates available"},
    {"category.general",
     "通用",
     "General"},
    {"np.title_placeholder",
     "项目标题（可留空·用所选模版名）",
     "Project title (leave blank to use the template's name)"},
};
// clang-format on

}  // namespace i18n
