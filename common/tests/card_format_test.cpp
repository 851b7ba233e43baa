/*
 * Pins how extension words map to card formats and back, and which formats have headings.
 */
#include "common/card_format.h"

#include <gtest/gtest.h>

namespace {

using tessomar_common::CardFormat;

TEST(CardFormat, ExtensionsReadAndWriteTheirWords) {
  // Matching is exact: "MD" in capitals and "typ " with a trailing space both give none.
  const struct {
    const char* extension;
    std::optional<CardFormat> format;
  } cases[] = {
      {"md", CardFormat::md}, {"markdown", CardFormat::md}, {"txt", CardFormat::txt}, {"typ", CardFormat::typ},
      {"", std::nullopt},     {"MD", std::nullopt},         {"docx", std::nullopt},   {"typ ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tessomar_common::card_format(c.extension), c.format) << c.extension;
  // A format's name must read back as that format; "markdown" is only read, since md writes "md".
  for (CardFormat f : {CardFormat::md, CardFormat::txt, CardFormat::typ}) {
    EXPECT_EQ(tessomar_common::card_format(tessomar_common::format_name(f)), f);
  }
  EXPECT_EQ(tessomar_common::format_name(CardFormat::md), "md");
  EXPECT_FALSE(tessomar_common::has_headings(CardFormat::txt));
  EXPECT_TRUE(tessomar_common::has_headings(CardFormat::md) && tessomar_common::has_headings(CardFormat::typ));
}

}  // namespace
