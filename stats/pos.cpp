/*
 * Answers whether a word is in one of two small fixed lists by scanning it from the front. The
 * whole word must match: 不是 is no negation here, although it begins with 不.
 */
#include "stats/pos.h"

#include <algorithm>
#include <array>

namespace tessomar_stats::pos {
namespace {

constexpr std::array<std::string_view, 19> kNegations = {
    "不", "没", "无", "莫", "非", "忌", "禁止", "防止", "难以", "忘记",
    "忽视", "放弃", "拒绝", "杜绝", "不无", "无不", "没有", "无时无刻", "不明不白"};

constexpr std::array<std::string_view, 14> kAdversatives = {
    "然", "却", "而", "致", "否则", "虽然", "但是", "然而", "偏偏", "只是", "不过", "至于", "不料", "岂知"};

}  // namespace

bool is_negation(std::string_view word) {
  return std::find(kNegations.begin(), kNegations.end(), word) != kNegations.end();
}

bool is_adversative(std::string_view word) {
  return std::find(kAdversatives.begin(), kAdversatives.end(), word) != kAdversatives.end();
}

}  // namespace tessomar_stats::pos
