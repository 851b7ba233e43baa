#pragma once
// Interface texts (Chinese, English) the AI's libraries word without the window: the cloud service's name, a plan that no longer matches and the typeset card's title; and the toolbar's AI tip.
// Entries stay ordered by key length, then by key bytes; lookup.cpp checks the order when it
// compiles.

#include "desktop/i18n/table.h"

namespace i18n {

// clang-format off
inline constexpr Entry table_ai[] = {
    {"ai.svc_cloud",
     "砚舟云端",
     "Tessomar Cloud"},
    {"toolbar.ai_tip",
     "AI 助手：校对、润色、分析、排版",
     "AI assistant: check, polish, analysis, typeset"},
    {"ai.plan_mismatch",
     "处理计划和你确认时不一样了（引擎可能刚升级），已停下。没开始的段不扣费，请重新发起。",
     "The plan changed since you confirmed (the engine may have updated), so it stopped. Unstarted parts aren't billed. Please start again."},
    {"ai.typeset_card_title",
     "{title}（排版稿）",
     "{title} (layout)"},
};
// clang-format on

// The keys the table holds, which the window's table test holds it to: a key lost in a merge, or
// one added and not counted here, shows there.
inline constexpr std::size_t table_ai_keys = 4;

}  // namespace i18n
