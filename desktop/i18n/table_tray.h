#pragma once
// Interface texts (Chinese, English) of the tray menu and quick notes.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_tray[] = {
    {"tray.open",
     "打开砚舟",
     "Open Tessomar"},
    {"tray.quit",
     "退出",
     "Quit"},
    {"tray.stats",
     "今日 {n} 字",
     "Today {n} {n:char|chars}"},
    {"tray.recent",
     "最近项目",
     "Recent Projects"},
    {"tray.update",
     "检查更新…",
     "Check for Updates…"},
    {"tray.tooltip",
     "砚舟 · 随手写卡",
     "Tessomar · Quick cards"},
    {"quicknote.hint",
     "Ctrl+回车 落卡 · Esc 取消",
     "Ctrl+Enter to save · Esc to cancel"},
    {"tray.quicknote",
     "快写卡片",
     "Quick Write"},
    {"quicknote.title",
     "快写",
     "Quick Write"},
    {"fieldnotes.title",
     "札记簿",
     "Field Notes"},
    {"quicknote.saving",
     "正在存…",
     "Saving…"},
    {"tray.recent_more",
     "更多项目",
     "More Projects…"},
    {"tray.stats_guest",
     "登录后开始记录",
     "Sign in to start tracking"},
    {"tray.recent_empty",
     "暂无最近项目",
     "No recent projects"},
    {"quicknote.placeholder",
     "记点什么…（可多行）",
     "Jot something down… (multiple lines OK)"},
    {"toast.quicknote_blank",
     "还没写字，没东西可存",
     "Nothing written yet"},
    {"toast.quicknote_saved",
     "已存入札记簿",
     "Saved to Field Notes"},
    {"toast.quicknote_failed",
     "这张卡没存下来：{e}",
     "This card wasn't saved: {e}"},
    {"toast.quicknote_login_required",
     "先登录，再快写",
     "Sign in first, then quick write"},
};
// clang-format on

}  // namespace i18n
