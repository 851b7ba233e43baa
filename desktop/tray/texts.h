#pragma once
// Interface texts (Chinese, English) of the tray menu and quick notes.
// Entries stay ordered by key length, then by key bytes; the list of the window's tables
// (desktop/main/window_texts.cpp) checks the order when it compiles.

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
     "Ctrl + 回车 落卡 · Esc 取消",
     "Ctrl + Enter to save · Esc to cancel"},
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
    {"tray.pump_failed",
     "托盘事件泵本帧 panic 已隔离（丢弃本帧·泵继续运行）",
     "Tray event pump: this tick failed and was dropped; the pump keeps running"},
    {"tray.recent_more",
     "更多项目",
     "More Projects…"},
    {"tray.stats_guest",
     "登录后开始记录",
     "Sign in to start tracking"},
    {"tray.hotkey_taken",
     "全局快捷键 Ctrl+Alt+N 注册失败：{e}（可能被其他程序占用·降级为仅托盘菜单呼出快写窗）",
     "Registering the global shortcut Ctrl+Alt+N failed: {e} (another program may hold it; the quick-write window opens from the tray menu only)"},
    {"tray.recent_empty",
     "暂无最近项目",
     "No recent projects"},
    {"tray.hotkey_failed",
     "全局快捷键管理器初始化失败：{e}（降级为仅托盘菜单呼出快写窗）",
     "Setting up the global shortcut failed: {e} (the quick-write window opens from the tray menu only)"},
    {"tray.hotkey_no_x11",
     "这不是 X11 会话",
     "this is not an X11 session"},
    {"quicknote.recovered",
     "上次结束时还没存入札记簿的快写，留在这里",
     "Kept from when the app last closed: not yet saved to Field Notes"},
    {"quicknote.placeholder",
     "记点什么…（可多行）",
     "Jot something down… (multiple lines OK)"},
    {"toast.quicknote_blank",
     "还没写字，没东西可存",
     "Nothing written yet"},
    {"toast.quicknote_saved",
     "已存入札记簿",
     "Saved to Field Notes"},
    {"tray.hotkey_no_portal",
     "桌面没有提供全局快捷键门户",
     "the desktop offers no global shortcuts portal"},
    {"toast.quicknote_failed",
     "这张卡没存下来：{e}",
     "This card wasn't saved: {e}"},
    {"tray.hotkey_portal_refused",
     "桌面门户没有绑定这个快捷键",
     "the desktop portal did not bind the shortcut"},
    {"toast.quicknote_login_required",
     "先登录，再快写",
     "Sign in first, then quick write"},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_tray_keys = 26;

}  // namespace i18n
