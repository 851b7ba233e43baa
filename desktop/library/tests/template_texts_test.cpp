// The built-in templates in the window's two languages.

#include <gtest/gtest.h>

#include "desktop/i18n/i18n.h"
#include "desktop/library/template_texts.h"

namespace {

using tessomar_desktop::library::template_blurb;
using tessomar_desktop::library::template_name;

TEST(TemplateTexts, EveryBuiltInTemplateHasItsTextsInBothLanguages) {
  for (const tessomar_workspace::Template& t : tessomar_workspace::templates()) {
    i18n::EN = false;
    EXPECT_EQ(template_name(t), t.name) << t.id;
    EXPECT_EQ(template_blurb(t), t.blurb) << t.id;
    i18n::EN = true;
    const std::string name = template_name(t), blurb = template_blurb(t);
    // The first byte tells the language: an English text starts with an ASCII byte, below 0x80,
    // while a Chinese one starts in UTF-8 with a higher byte, such as 0xE4 for 书. Without the
    // cast, a signed char would make that byte negative and let it pass.
    EXPECT_TRUE(!name.empty() && static_cast<unsigned char>(name.front()) < 0x80) << t.id << ": " << name;
    EXPECT_TRUE(!blurb.empty() && static_cast<unsigned char>(blurb.front()) < 0x80) << t.id << ": " << blurb;
  }
  // A template the window does not know keeps its own texts.
  const tessomar_workspace::Template other{"other", tessomar_workspace::TemplateCategory::life, "\u522b\u7684", "\u8bf4\u660e"};
  // The loop's last pass left English on, so this covers the fallback where a translation would be
  // looked for.
  EXPECT_EQ(template_name(other), other.name);
  EXPECT_EQ(template_blurb(other), other.blurb);
  i18n::EN = false;
}

}  // namespace
