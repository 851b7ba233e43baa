#pragma once
// Word-usage slips of the proofreading checker that need the text cut into words: 的, 地 and 得
// written for one another, and a word, phrase or character written twice in a row.
//
// - Each 的, 地 or 得 is judged by the role the segmenter's words and parts of speech give the words
//   on either side. An adverbial (an adverb, a state word, an idiom, a reduplicated form, an
//   adjective) before the verb it modifies takes 地 (认真地看, 渐渐地习惯了, 兴高采烈地奔向操场);
//   a verb or an adjective before its complement (a degree adverb and what it grades, a state, an
//   idiom, a result it can or cannot reach, a clause of the result) takes 得 (跑得很快, 冷得出奇,
//   笑得前仰后合, 气得说不出话来, 疼得直咬牙); an attribute before a plain noun takes 的 (美丽的
//   花园, 我最喜欢的一本书, 漆黑的夜晚). A 的 before a noun (认真的态度) or one that makes a noun
//   phrase (一次热烈的讨论) stays, as do 地 the ground (这块地) and 得 the verb (我得走了, 得了第一名,
//   人生得一知己), and a verb with its aspect before 的 is a relative clause, never a complement
//   (见过的最大的鱼, 吃过的苦). A complement also compares (长得比我还高), tells a result (瘦得只剩一把
//   骨头, 笑得眼泪都出来了) or the state one falls into (玩得忘了回家).
// - A word or phrase of two to six Chinese characters written twice or more in a row loses its
//   repeats (我们我们, 我觉得我觉得, 小李小李), and so does a particle, preposition, conjunction or
//   one-character adverb (的的, 很很) and a word's last character written once more (事情情).
//   What good Chinese repeats stays: verbs done "a little" (研究研究, though not in progress:
//   正在讨论讨论 is a slip), the adjectives that reduplicate so (高兴高兴), sounds (滴答滴答), one
//   of a measure (一步一步), "什么什么" and the like, words the dictionary knows as repeated (一闪
//   一闪, 的的确确), a repeat that makes a whole clause of its own, as in dialogue ("好的好的，我这
//   就去"), and what only looks repeated across words (他说他说不出话来了, 这里的的士很多).
// - So do a doubled suffix (同学们们), a word's last character once more where it stands alone as
//   the same part of speech, a suffix or a measure (讨论论, 科学家家, 读者者), or anything but a verb
//   after an adverb, a conjunction or a modal verb (已经经走了, 虽然然; 只有有权限的 stays), a one-character verb
//   doubled before the aspect or result of one action (买买了, 拿拿起; 看看书 stays), and an aspect
//   particle doubled after its verb (见过过; 想过过日子 stays).
//
// Ranges count Unicode code points of the text given; the slips are in text order.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "insight/reason.h"

namespace tessomar_insight::usage {

struct Slip {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string advice;
  Reason why;
};

// Both kinds of slips in `text`, with the wording slips of wording.h (a confused character is read
// as the one wanted when the particles are judged), by start.
std::vector<Slip> word_slips(std::u32string_view text);

}  // namespace tessomar_insight::usage
