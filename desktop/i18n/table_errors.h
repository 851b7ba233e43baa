#pragma once
// Interface texts (Chinese, English) of failures the libraries report: an error told by its kind,
// and why a card file's text cannot be shown. Entries stay ordered by key length, then by key
// bytes; lookup.cpp checks the order when it compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_errors[] = {
    {"error.other",
     "操作没有完成",
     "The operation didn't finish"},
    {"error.landed",
     "改动已经落到磁盘上，只是后续步骤没做完",
     "The change reached the disk, but a later step didn't finish"},
    {"error.system",
     "磁盘拒绝了这次操作",
     "The disk refused the operation"},
    {"error.in_file",
     "{e}（{path}）",
     "{e} ({path})"},
    {"error.invalid",
     "这里不允许这个名字或位置",
     "That name or place isn't allowed here"},
    {"error.not_found",
     "这张卡片或文件夹已经不在项目里了",
     "The card or folder is no longer in the project"},
    {"error.read_only",
     "项目现在是只读的，改动没有存下来",
     "The project is read-only now; the change was not kept"},
    {"error.placeholder",
     "文件还在云端，没有下载到这台电脑上",
     "The file is still in the cloud and not downloaded to this computer"},
    {"error.unsupported",
     "这块磁盘或系统做不到这一步",
     "This disk or system can't do that"},
    {"error.would_block",
     "文件正被别的任务占着，稍后再试",
     "Another task holds the file; try again shortly"},
    {"unreadable.binary",
     "这看起来是二进制文件，不是文稿",
     "This looks like a binary file, not a manuscript"},
    {"error.project_gone",
     "这个项目在别处被取消管理或删掉了，请重新打开这个文件夹",
     "The project was released or deleted elsewhere; open the folder again"},
    {"unreadable.encoding",
     "这个文件的编码认不出来（试过 UTF-8 / UTF-16 / GB18030）",
     "This file's encoding isn't recognised (tried UTF-8 / UTF-16 / GB18030)"},
    {"unreadable.read_failed",
     "读取失败：{e}",
     "Couldn't read the file: {e}"},
    {"error.changed_elsewhere",
     "文件在别处被改过了，什么都没有覆盖",
     "The file was changed elsewhere; nothing was overwritten"},
    {"unreadable.link_outside",
     "这张卡片是指向项目文件夹之外的符号链接，为了安全不去读它",
     "This card is a symbolic link to outside the project folder; for safety it isn't read"},
};
// clang-format on

}  // namespace i18n
