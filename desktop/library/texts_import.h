#pragma once
// Interface texts (Chinese, English) of the results of imports and of moving the projects folder.
// Entries stay ordered by key length, then by key bytes; the list of the window's tables
// (desktop/main/window_texts.cpp) checks the order when it compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_import[] = {
    {"tag.skipped",
     "跳过",
     "Skipped"},
    {"common.got_it",
     "知道了",
     "Got it"},
    {"tag.converted",
     "转换",
     "Converted"},
    {"account.unnamed",
     "用户",
     "User"},
    {"toast.import_failed",
     "导入失败：{e}",
     "Import failed: {e}"},
    {"toast.deinit_running",
     "另一个项目正在取消砚舟管理，等它完成再来。",
     "Another project is being un-managed. Wait for it to finish."},
    {"toast.import_summary",
     "导入 {total} 项：成功 {imported} · 转换 {converted} · 跳过 {skipped}",
     "Imported {total} {total:item|items}: {imported} succeeded · {converted} converted · {skipped} skipped"},
    {"toast.storage_migrated",
     "已迁移 {n} 个项目 → {dst}",
     "Migrated {n} {n:project|projects} → {dst}"},
    {"toast.storage_cancelled",
     "已取消迁移（数据未改动）",
     "Migration cancelled (no data changed)"},
    {"toast.import_all_skipped",
     "一个都没收进来，逐条原因见下。",
     "Nothing was imported — see the reason for each below."},
    {"toast.import_folder_only",
     "文件夹建好了，里面没有能收进来的稿子。",
     "The folder was created; there was nothing inside to import."},
    {"dialog.import_result_title",
     "导入结果 · {count} 项需留意",
     "Import results · {count} {count:item|items} to review"},
    {"toast.storage_auto_migrated",
     "已把 {n} 个项目迁到新的本地位置，不再随云盘同步。",
     "Moved {n} {n:project|projects} to the new local location; {n:it's|they're} no longer synced by a cloud drive."},
    {"toast.storage_migrate_failed",
     "迁移失败：{e}",
     "Migration failed: {e}"},
    {"toast.storage_outside_suffix",
     "（另有 {n} 个在砚舟项目库之外的项目留在原地）",
     " ({n} {n:project|projects} outside the Tessomar library {n:stays where it is|stay where they are})"},
    {"toast.import_project_switched",
     "项目已切换，导入取消。",
     "The project was switched, so the import was cancelled."},
    {"toast.storage_leftover_suffix",
     "（{n} 个旧副本未删·可手动清理）",
     " ({n} old {n:copy|copies} not removed — clean up manually)"},
    {"toast.storage_target_relative",
     "新位置要是一个绝对路径：{p}",
     "The new place must be an absolute path: {p}"},
    {"dialog.import_result_mixed_title",
     "导入结果 · {attn} 项需留意 · {note} 条说明",
     "Import results · {attn} to review · {note} {note:note|notes}"},
    {"dialog.import_result_notes_title",
     "导入结果 · {count} 条说明",
     "Import results · {count} {count:note|notes}"},
    {"toast.open_projects_folder_failed",
     "打开项目文件夹失败",
     "Failed to open the projects folder"},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_import_keys = 21;

}  // namespace i18n
