// How easy a new passphrase is to guess, in every script, with cracklib's word list present and
// with it missing (as on a machine without cracklib-runtime): a missing list is never "weak".

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "companion/passphrase_strength.h"

namespace {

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
    // A dictionary word only the list knows.
    {"sunshine1", true, false},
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

}  // namespace
