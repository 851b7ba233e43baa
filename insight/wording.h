#pragma once
// Wording slips of the proofreading checker that a Chinese editor marks first: characters
// confused by shape or sound, and words that say a thing twice.
//
// - A character of a set commonly confused (己已巳, 在再, 做作, 象像, 即既, 须需, 练炼, 辩辨辫, 戴带,
//   副付, 帐账, 竞竟, 侯候 and the rest of such a list) is judged by the segmenter's dictionary: where
//   the text reads as words far more likely with a partner character than as written, and the
//   partner stands in a word of the dictionary there, the partner is suggested (他己经走了 →
//   已经, 即然 → 既然, 做者 → 作者, 时侯 → 时候). The sets and how much likelier the partner must
//   make the text are a table; a word the dictionary knows as written stays unless its partner
//   form is that much more common (自已 → 自己, 想像 → 想象).
// - Where the choice depends on the grammar, a pattern over the segmenter's words and tags decides
//   one confusion in one context: 再 after a verb of place before a place (坐再窗前 → 在), 在
//   before a verb of what comes next or again (等雨停了在走吧, 我不想在听, 请你在说一遍 → 再),
//   作 before the result or the object of doing (作完作业, 作游戏 → 做), 象 as the verb of likeness
//   (他象个孩子 → 像), 即 opening a pair with 又 or 也 (即会唱歌又会跳舞 → 既), 必需 before a verb
//   (→ 必须), 带着 before a thing worn (→ 戴).
// - A pair of words from a list of those that say one thing twice loses its redundant part (再次
//   重申 → 重申, 大约…左右 → 大约, 涉及到 → 涉及, 免费赠送 → 赠送, 凯旋而归 → 凯旋).
//
// Ranges count Unicode code points of the text given; the slips are in text order.

#include <string_view>
#include <vector>

#include "insight/usage.h"
#include "insight/words.h"

namespace tessomar_insight::wording {

// The slips of both kinds in `text`, whose segmenter words are `words` (they cover the text).
std::vector<usage::Slip> wording_slips(std::u32string_view text, const std::vector<Word>& words);

}  // namespace tessomar_insight::wording
