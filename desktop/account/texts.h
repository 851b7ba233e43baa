#pragma once
// Interface texts (Chinese, English) of the account page and the sign-in page.
// Entries stay ordered by key length, then by key bytes; the list of the window's tables
// (desktop/main/window_texts.cpp) checks the order when it compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_account[] = {
    {"account.title",
     "账号中心",
     "Account"},
    {"account.cancel",
     "取消",
     "Cancel"},
    {"account.loading",
     "正在获取账号信息…",
     "Loading account info…"},
    {"account.subtitle",
     "本机登录的账号",
     "The account signed in on this computer"},
    {"login.gate.start",
     "登录 / 注册",
     "Sign in / Sign up"},
    {"login.gate.title",
     "欢迎使用砚舟",
     "Welcome to Tessomar"},
    {"login.gate.footnote",
     "首次使用登录一次即可；之后免登录，断网也能写",
     "Sign in once on first use; afterwards no sign-in needed, and you can write offline"},
    {"login.gate.sell_for",
     "专为写作爱好者与专业作家设计",
     "Designed for writing enthusiasts and professional authors"},
    {"login.gate.subtitle",
     "写一部书，从一张卡片开始。",
     "Write a book, starting from a single card."},
    {"account.login_failed",
     "登录失败：{e}",
     "Sign-in failed: {e}"},
    {"account.open_browser",
     "打开浏览器",
     "Open Browser"},
    {"login.gate.sell_free",
     "免费使用全部本地写作能力",
     "All local writing features, free to use"},
    {"account.login_success",
     "登录成功",
     "Signed in successfully"},
    {"account.logout_button",
     "退出登录",
     "Sign Out"},
    {"account.logout_failed",
     "退出登录失败，请稍后重试",
     "Sign-out failed, please try again later"},
    {"account.pending_label",
     "请在浏览器中完成授权",
     "Complete sign-in in your browser"},
    {"login.gate.connecting",
     "正在连接…",
     "Connecting…"},
    {"login.gate.sell_local",
     "你写的一切皆在本地明文保存",
     "Everything you write is stored locally, in plain text"},
    {"account.logout_success",
     "已退出登录",
     "Signed out"},
    {"account.login_interrupted",
     "登录已中断",
     "Sign-in interrupted"},
    {"account.login_unconfirmed",
     "登录状态待确认，请重试或检查网络",
     "Sign-in status unconfirmed; please retry or check your connection"},
    {"account.login_spawn_failed",
     "启动登录失败：{e}",
     "Failed to start sign-in: {e}"},
    {"account.login_merge_warning",
     "已登录，但项目数据合并未完成（{e}）；下次登录会自动重试。",
     "Signed in, but project data merge is incomplete ({e}); it will retry automatically on next sign-in."},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_account_keys = 23;

}  // namespace i18n
