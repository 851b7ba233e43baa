#include <gtest/gtest.h>

#include <string>

#include "desktop/i18n/i18n.h"

namespace {

// Restores the interface language a test changed.
class Lang {
 public:
  explicit Lang(bool en) : saved_(i18n::EN.exchange(en)) {}
  ~Lang() { i18n::EN = saved_; }

 private:
  bool saved_;
};

TEST(Tr, FollowsTheLanguageFlag) {
  {
    Lang zh(false);
    EXPECT_EQ(i18n::tr("screen.home"), "首页");
  }
  Lang en(true);
  EXPECT_EQ(i18n::tr("screen.home"), "Home");
}

TEST(Tr, UnknownKeyAnswersTheKeyItself) {
  for (bool en : {false, true}) {
    Lang lang(en);
    std::string key = "no.such_key";
    std::string_view got = i18n::tr(key);
    EXPECT_EQ(got.data(), key.data());
    EXPECT_EQ(got.size(), key.size());
    EXPECT_EQ(i18n::trf("no.such_key", {{"n", "3"}}), "no.such_key");
    // Keys are compared whole and byte for byte.
    EXPECT_EQ(i18n::tr("SCREEN.HOME"), "SCREEN.HOME");
    EXPECT_EQ(i18n::tr("screen.hom"), "screen.hom");
    EXPECT_EQ(i18n::tr(""), "");
  }
}

}  // namespace
