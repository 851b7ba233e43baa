// How easy a new passphrase is to guess, in every script, with cracklib's word list present and
// with it missing (as on a machine without cracklib-runtime): a missing list is never "weak".

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "companion/passphrase_strength.h"

namespace {

using tessomar_standin::cloud::passphrase_unusable;
using tessomar_standin::cloud::passphrase_weakness;

// Where Debian's cracklib-runtime (which scripts/setup installs) keeps its list.
const std::string kWordList = "/var/cache/cracklib/cracklib_dict";

struct Case {
  const char* passphrase;
  bool weak_with_list;
  bool weak_without_list;
};

constexpr Case kCases[] = {
    // Latin, strong: unrelated words, a random string.
    {"Violet-Harbor-Quartz-2931", false, false},
    {"correct horse battery staple zebra", false, false},
    {"Vq7#kZp2!mW9xR4t", false, false},
    // Latin, weak in its shape alone.
    {"12345678", true, true},
    {"9876543210", true, true},
    {"abcdefghij", true, true},
    {"ABCDEFGH", true, true},
    {"qwertyuiop", true, true},
    {"aaaaaaaa", true, true},
    {"abcabcabcabc", true, true},
    {"        ", true, true},
    {"1 2 3 4 5 6 7 8 9", true, true},
    {"password", true, true},
    // A dictionary word: the estimator's own dictionary knows it as well as the list does.
    {"sunshine1", true, true},
    // Keyboard walks and a dictionary word dressed up, known to the estimator without the list.
    {"1qaz2wsx", true, true},
    {"Password1!", true, true},
    {"!QAZ@WSX3edc", true, true},
    // Full-width Latin is read as half-width.
    {"ｐａｓｓｗｏｒｄ１２３", true, true},
    {"Ｖｉｏｌｅｔ－Ｈａｒｂｏｒ－Ｑｕａｒｔｚ－２９３１", false, false},
    // What Chinese users choose: pinyin words and names, 520/1314 numbers, dates, famous lines in
    // pinyin and in characters, the Thousand Character Classic's opening.
    {"woaini1314", true, true},
    {"WoAiNi5201314", true, true},
    {"zhangwei19900101", true, true},
    {"chuangqianmingyueguang", true, true},
    {"2008年8月8日", true, true},
    {"床前明月光疑是地上霜", true, true},
    {"白日依山尽黄河入海流", true, true},
    {"天地玄黄宇宙洪荒", true, true},
    // Chinese, strong: a sentence of different characters.
    {"月光洒在旧书桌上", false, false},
    {"秋雨落在老城墙边", false, false},
    // Chinese, weak: counted runs, repeated patterns, one character, a palindrome.
    {"一二三四五六七八", true, true},
    {"壹贰叁肆伍陆柒捌玖", true, true},
    {"甲乙丙丁戊己庚辛", true, true},
    {"子丑寅卯辰巳午未", true, true},
    {"我爱你中国我爱你中国", true, true},
    {"甲乙丙丁甲乙丙丁", true, true},
    {"哈哈哈哈哈哈哈哈", true, true},
    {"上海自来水来自海上", true, true},
    {"１２３４５６７８", true, true},
    // Mixed.
    {"1234 一二三四", true, true},
    {"abcd 一二三四 1234", true, true},
    {"雨夜听风 remember", false, false},
    {"新设的取回口令 again", false, false},
    {"晚风 Harbor 7391 旧书", false, false},
    {"窗外的梧桐 leaves 第二把", false, false},
    {"船在江心 慢慢 drifting", false, false},
    {"月光洒在旧书桌上 2931", false, false},
};

TEST(PassphraseStrength, EveryScriptWithAndWithoutTheWordList) {
  ASSERT_EQ(::access((kWordList + ".pwd").c_str(), R_OK), 0) << "cracklib's word list is missing: run scripts/setup";
  const std::string missing = ::testing::TempDir() + "no-such-word-list";
  for (const Case& c : kCases) {
    const auto with = passphrase_weakness(c.passphrase, kWordList);
    const auto without = passphrase_weakness(c.passphrase, missing);
    EXPECT_EQ(with.has_value(), c.weak_with_list) << c.passphrase << " with the list: " << with.value_or("accepted");
    EXPECT_EQ(without.has_value(), c.weak_without_list)
        << c.passphrase << " without the list: " << without.value_or("accepted");
    // The library's own list is the one scripts/setup installs.
    EXPECT_EQ(passphrase_weakness(c.passphrase).has_value(), c.weak_with_list) << c.passphrase;
  }
}

// What cannot be a passphrase at all is told so with its own reason, never judged on the text
// before a NUL or told as too short.
TEST(PassphraseStrength, NulControlCharactersAndBrokenTextAreUnusable) {
  using namespace std::string_literals;
  const struct {
    std::string passphrase;
    const char* reason;  // a word of the reason, or none when it is usable
  } cases[] = {
      {"Violet-Harbor\0-Quartz-2931"s, "NUL"},
      {"Violet-Harbor\tQuartz-2931", "控制字符"},
      {"Violet-Harbor\aQuartz-2931", "控制字符"},
      {"Violet-\x1b[31mHarbor-Quartz", "控制字符"},
      {"Violet-Harbor\xc2\x85Quartz", "控制字符"},
      {"Violet-Harbor-\xff\xfeQuartz", "UTF-8"},
      {"月光洒在旧书\xe6\x9c", "UTF-8"},
      {"Violet-Harbor-Quartz-2931", nullptr},
      {"雨夜听风 remember", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> why = passphrase_unusable(c.passphrase);
    EXPECT_EQ(why.has_value(), c.reason != nullptr) << c.passphrase;
    if (why && c.reason) {
      EXPECT_NE(why->find(c.reason), std::string::npos) << *why;
    }
  }
}

}  // namespace
