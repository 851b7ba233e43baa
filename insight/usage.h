#pragma once
// Word-usage slips of the proofreading checker that need the text cut into words: 的 written for
// 地 or 得, and a word or phrase written twice in a row.
//
// - 的 between a word used adverbially and the verb it modifies becomes 地 (认真的看, 慢慢的走,
//   高高兴兴的回家); 的 between a verb or adjective and its complement becomes 得 (跑的很快,
//   看的见, 热的要命). The words on either side are judged from the segmenter's words and tags and
//   from lists of the words that take these roles, so a 的 before a noun (认真的态度) or one that
//   makes a noun phrase (一个新的开始) stays.
// - A word or phrase of two to six Chinese characters written twice or more in a row loses its
//   repeats (我们我们, 非常非常, 我觉得我觉得). Reduplication that is good Chinese stays: verbs
//   (研究研究, 休息休息), the adjectives that reduplicate so (高兴高兴, 雪白雪白), sounds (滴答滴答),
//   one of a measure (一步一步), "什么什么" and the like, and a repeat that makes a whole clause of
//   its own, as in dialogue ("好的好的，我这就去").
//
// Ranges count Unicode code points of the text given; the slips are in text order.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_insight::usage {

struct Slip {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string advice;
  std::string why;
};

// Both kinds of slips in `text`, by start.
std::vector<Slip> word_slips(std::u32string_view text);

}  // namespace tessomar_insight::usage
