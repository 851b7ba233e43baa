#pragma once
// Interface texts (Chinese, English) of the recovery journal: the offer of words a crash kept from
// their card, and what its answers and the journal's failure tell; and what a save the author asked
// for tells when it could not write.
// Entries stay ordered by key length, then by key bytes; the list of the window's tables
// (desktop/main/window_texts.cpp) checks the order when it compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_recovery[] = {
    {"recovery.body",
     "「{title}」有一段文字没来得及存进卡片：程序上次没有正常退出，它们留在了恢复日志里（写于 {time}）。要怎么处理？",
     "“{title}” has words that never reached the card: the program did not close normally last time, and they were kept in the recovery journal (written {time}). What should become of them?"},
    {"recovery.hint",
     "「两个都留」把恢复的文字存成紧跟在原卡后面的新卡片「{copy}」，原卡不动。不管选哪个，没选中的那份都不会被覆盖。",
     "“Keep both” saves the recovered text as a new card, “{copy}”, right after the card, which stays as it is. Nothing is overwritten unless you choose it."},
    {"recovery.title",
     "找回没保存的文字",
     "Recover unsaved words"},
    {"save.asked_failed",
     "{why} —— 这一刻没有留下。你写的字还在编辑器和恢复日志里，稍后会自动再存一次，也可以点上方提示条的“重试”。",
     "{why} — no moment was kept. What you typed is still in the editor and the recovery journal; it is saved again shortly, or choose Retry in the banner above."},
    {"recovery.gone_body",
     "「{title}」有一段文字留在恢复日志里（写于 {time}），但这张卡片已经不在了。要怎么处理？",
     "Words of “{title}” were kept in the recovery journal (written {time}), but the card is no longer there. What should become of them?"},
    {"recovery.gone_drop",
     "丢掉恢复的文字",
     "Discard recovered text"},
    {"recovery.gone_hint",
     "恢复的文字会存成新卡片「{title}」，放在原卡所在的文件夹里。",
     "The recovered text becomes a new card, “{title}”, in the folder the card was in."},
    {"recovery.gone_take",
     "存成新卡片",
     "Keep as a new card"},
    {"recovery.keep_both",
     "两个都留",
     "Keep both"},
    {"recovery.keep_card",
     "保留卡片原样",
     "Keep the card as saved"},
    {"recovery.card_label",
     "卡片现在的文字（{n} 字），结尾：",
     "The card as saved ({n} {n:character|characters}), ending:"},
    {"recovery.copy_title",
     "{title}（恢复）",
     "{title} (recovered)"},
    {"toast.journal_failed",
     "恢复日志写不进去：如果程序这时崩溃，还没保存的字可能找不回来。保存照常进行。",
     "The recovery journal cannot be written: if the program crashed now, words not yet saved could be lost. Saving goes on as usual."},
    {"toast.recovery_taken",
     "「{title}」已换成恢复的文字",
     "“{title}” now holds the recovered text"},
    {"recovery.take_journal",
     "用恢复的文字",
     "Use recovered text"},
    {"save_elsewhere.prompt",
     "存到这里",
     "Save Here"},
    {"toast.kept_in_journal",
     "已关闭。你写的字留在恢复日志里，项目文件夹回来后再打开项目，它们会交还给你。",
     "Closed. What you typed stays in the recovery journal and is offered back when you open the project with its folder back."},
    {"toast.recovery_failed",
     "没能找回，恢复日志还留着：{e}",
     "Could not recover; the recovery journal is kept: {e}"},
    {"toast.saved_elsewhere",
     "你写的字已存到：{path}",
     "What you typed is saved in {path}"},
    {"recovery.journal_label",
     "恢复的文字（{n} 字），结尾：",
     "Recovered text ({n} {n:character|characters}), ending:"},
    {"toast.folder_gone_typed",
     "项目文件夹不见了，卡片存不进去。你写的字在恢复日志里，见上方提示条。",
     "The project folder is gone, so the card can’t be saved. What you typed is in the recovery journal; see the banner above."},
    {"toast.recovery_kept_both",
     "恢复的文字已存成新卡片「{title}」",
     "The recovered text is kept as the new card “{title}”"},
    {"toast.recovery_kept_card",
     "「{title}」保持原样，恢复的文字已丢弃",
     "“{title}” stays as saved; the recovered text was discarded"},
    {"toast.journal_not_holding",
     "恢复日志写不进去，字还在编辑器里：请先存到别的文件夹。",
     "The recovery journal can’t be written, so the text stays in the editor: save it to another folder first."},
    {"toast.recovery_card_changed",
     "卡片在这期间又被改过了",
     "the card was changed in the meantime"},
    {"toast.save_elsewhere_failed",
     "没能存到那个文件夹，字还在编辑器和恢复日志里：{e}",
     "Couldn’t save to that folder; the text is still in the editor and the recovery journal: {e}"},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_recovery_keys = 26;

}  // namespace i18n
