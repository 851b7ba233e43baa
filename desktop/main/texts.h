#pragma once
// Interface texts (Chinese, English) of the launch: the command line and what start-up found wrong
// with the data folder.
// Entries stay ordered by key length, then by key bytes; the list of the window's tables
// (desktop/main/window_texts.cpp) checks the order when it compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_start[] = {
    {"cli.help",
     "显示本帮助并退出",
     "Show this help and exit"},
    {"cli.items",
     "要打开的文件夹、文件或 tessomar:// 链接",
     "Folders, files or tessomar:// links to open"},
    {"cli.usage",
     "用法：{p} [选项] [items...]",
     "Usage: {p} [options] [items...]"},
    {"cli.options",
     "选项：",
     "Options:"},
    {"cli.version",
     "显示版本号并退出",
     "Show the version and exit"},
    {"cli.arguments",
     "参数：",
     "Arguments:"},
    {"cli.help_hint",
     "运行「{p} --help」查看用法。",
     "Run '{p} --help' to see the usage."},
    {"start.root_file",
     "数据目录的路径经过一个文件，无法使用：{p}。设置与作品登记不会被保存。",
     "The data folder's path runs through a file, so it can't be used: {p}. Settings and the project list won't be saved."},
    {"start.no_display",
     "无法打开窗口：没有可用的图形显示。请在桌面会话中启动砚舟（需要 DISPLAY 或 WAYLAND_DISPLAY）。",
     "Can't open the window: no graphical display is available. Start Tessomar from a desktop session (it needs DISPLAY or WAYLAND_DISPLAY)."},
    {"cli.unknown_option",
     "未知选项：{o}",
     "Unknown option: {o}"},
    {"start.store_unusable",
     "元数据库打不开，已原样保留、未写入：{p}（{e}）。设置与作品登记暂不可用。",
     "The metadata store can't be opened and was left as it is, nothing written: {p} ({e}). Settings and the project list are unavailable."},
    {"start.root_unwritable",
     "数据目录不可写：{p}。设置与作品登记不会被保存。",
     "The data folder can't be written: {p}. Settings and the project list won't be saved."},
    {"start.store_set_aside",
     "元数据库损坏了，已原样移到一旁：{p}。换上了一个新的，还读得出的设置已带过来，并从项目文件夹里重新列出了 {n} 个项目；读不出的设置需要重新选一遍。",
     "The metadata store was damaged, so it was moved aside unchanged: {p}. A new one took its place with the settings that could still be read, and the projects folder’s {n} {n:project|projects} listed again; settings that could not be read need choosing again."},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_start_keys = 13;

}  // namespace i18n
