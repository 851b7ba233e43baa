#pragma once
// Interface texts (Chinese, English) of the new-project dialog and its template categories.
// Entries stay ordered by key length, then by key bytes; the list of the window's tables
// (desktop/main/window_texts.cpp) checks the order when it compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_newproj[] = {
    {"np.title",
     "新建项目",
     "New Project"},
    {"tpl.book",
     "一本书",
     "A Book"},
    {"tpl.blank",
     "空白项目",
     "Blank Project"},
    {"tpl.paper",
     "学术论文",
     "Research Paper"},
    {"tpl.column",
     "专栏系列",
     "Column Series"},
    {"field.title",
     "标题",
     "Title"},
    {"tpl.cardbox",
     "卡片盒",
     "Card Box"},
    {"tpl.journal",
     "日记随笔",
     "Journal"},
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
    {"tpl.book_blurb",
     "前言 + 第一章，边写边加章。",
     "A preface and a first chapter; add chapters as you write."},
    {"category.column",
     "专栏",
     "Column"},
    {"np.no_templates",
     "暂无可用模版",
     "No templates available"},
    {"tpl.blank_blurb",
     "一棵空树，从零开始堆卡。",
     "An empty tree: start from nothing and add cards."},
    {"tpl.paper_blurb",
     "摘要 / 引言 / 方法 / 结果 / 讨论 / 参考文献。",
     "Abstract / Introduction / Method / Results / Discussion / References."},
    {"category.general",
     "通用",
     "General"},
    {"tpl.column_blurb",
     "选题池 + 已发布，攒稿成系列。",
     "Topic pool and published: gather pieces into a series."},
    {"tpl.cardbox_blurb",
     "灵感 / 资料 / 草稿三个文件夹，随手归拢。",
     "Three folders, ideas / material / drafts, to file things as they come."},
    {"tpl.journal_blurb",
     "随笔 + 摘抄，日常沉淀。",
     "Essays and excerpts: what the days leave behind."},
    {"np.title_placeholder",
     "项目标题（可留空·用所选模版名）",
     "Project title (leave blank to use the template's name)"},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_newproj_keys = 25;

}  // namespace i18n
