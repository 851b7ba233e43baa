#pragma once
// Interface texts (Chinese, English) of the export dialog and the typeset previews of a card.
// Entries stay ordered by key length, then by key bytes; the list of the window's tables
// (desktop/main/window_texts.cpp) checks the order when it compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_export[] = {
    {"export.do",
     "导出",
     "Export"},
    {"export.dest",
     "导出到",
     "Export to"},
    {"export.more",
     "更多选项",
     "More options"},
    {"export.scope",
     "范围",
     "Scope"},
    {"export.hint_md",
     "整部作品合成一个 .md——任何编辑器都能打开",
     "The whole work as one .md — opens in any editor"},
    {"paper.row_hint",
     "我的样式",
     "My style"},
    {"export.checking",
     "正在检查位置…",
     "Checking location…"},
    {"export.hint_pdf",
     "排好版的成品——打印、投稿都行",
     "Typeset and ready — for printing and submission"},
    {"export.template",
     "版式",
     "Layout"},
    {"export.dest_pick",
     "更改…",
     "Change…"},
    {"export.hint_docx",
     "Word 文档——方便别人批注、修改",
     "A Word document — for others to comment and edit"},
    {"export.hint_epub",
     "电子书——在手机和阅读器上看",
     "An e-book — for phones and e-readers"},
    {"cardpreview.empty",
     "这张卡排出来是空的，正文还没有可见内容。",
     "This card typesets to nothing. There's no visible content yet."},
    {"cardpreview.failed",
     "这张卡排不出来：{why}",
     "Couldn't typeset this card: {why}"},
    {"export.scope_whole",
     "整部作品",
     "Whole work"},
    {"export.title_whole",
     "导出整部作品",
     "Export the whole work"},
    {"export.title_chapter",
     "导出《{t}》",
     "Export “{t}”"},
    {"preview.link_blocked",
     "这个地址砚舟不给打开：{url}（只开网页、邮件与本机文件）",
     "Tessomar won't open this address: {url} (only web pages, mail and local files)"},
    {"cardpreview.too_large",
     "这张卡的版面太大，预览放不下（正文没问题，导出不受这个限制）。",
     "This card's page is too large to preview (your content is fine — export isn't limited this way)."},
    {"cardpreview.truncated",
     "预览到这里为止（这张卡太长，后面的页没有渲出来；导出仍是全本）。",
     "Preview ends here — this card is long, so the remaining pages weren't rendered. Export is still the full card."},
    {"cardpreview.bad_output",
     "排版结果读不懂（引擎输出异常）",
     "Unreadable typesetting result (unexpected engine output)"},
    {"cardpreview.typesetting",
     "正在排版这张卡…",
     "Typesetting this card…"},
    {"preview.link_open_failed",
     "系统没能打开这个地址（可能没有对应的程序）",
     "The system couldn't open that address (no app is registered for it)"},
    {"cardpreview.deferred_save",
     "刚写的还没落盘（正在同步协作改动），稍等一下再预览，现在排出来会少字。",
     "Your latest edits aren't on disk yet (collaboration changes are syncing). Try the preview again in a moment, or it will be missing text."},
    {"toast.export_missing_fonts",
     "样式「{style}」用到的字体这台电脑上没有：{names}；PDF 里用了别的字体代替。请装上它们，或在样式里换成已经装了的字体。",
     "The style “{style}” names fonts that aren’t installed here: {names}; the PDF used other fonts in their place. Install them, or change the style to fonts that are installed."},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_export_keys = 25;

}  // namespace i18n
