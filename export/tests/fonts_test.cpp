/*
 * Checks that the font catalog holds the expected families, that a lookup needs the exact family
 * name, and that asking for the fonts folder only computes a path.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/tests/support.h"
#include "export/fonts.h"

namespace {

TEST(FontCatalog, EntriesAndLookupByExactFamily) {
  ASSERT_EQ(exporter::CATALOG.size(), 3u);
  std::set<std::string_view> ids;
  for (const auto& entry : exporter::CATALOG) {
    ids.insert(entry.id);
    EXPECT_FALSE(entry.files.empty()) << entry.id;
    // Comparing addresses shows that the lookup returns the catalog's own entry and not a copy.
    EXPECT_EQ(exporter::font_by_family(entry.family), &entry);
  }
  // With three entries asserted above, three distinct ids also rule out a duplicate.
  EXPECT_EQ(ids, (std::set<std::string_view>{"lxgw-wenkai", "noto-serif-cjk", "noto-sans-cjk"}));
  const exporter::FontEntry* kai = exporter::font_by_family("LXGW WenKai");
  ASSERT_NE(kai, nullptr);
  ASSERT_EQ(kai->files.size(), 2u);
  EXPECT_EQ(kai->files[0], "LXGWWenKai-Regular.ttf");
  EXPECT_EQ(kai->files[1], "LXGWWenKai-Bold.ttf");
  EXPECT_EQ(exporter::font_by_family("Noto Serif CJK SC")->files[0], "NotoSerifCJK-Regular.ttc");
  EXPECT_EQ(exporter::font_by_family("LXGW WenKai "), nullptr);
  EXPECT_EQ(exporter::font_by_family("lxgw wenkai"), nullptr);
}

TEST(FontCatalog, FontsFolderIsUnderTheDataRootAndNotCreated) {
  tsm_test::TempDir tmp;
  tsm_test::EnvScope env{{"TESSOMAR_ROOT", (tmp / "root").string()}};
  EXPECT_EQ(exporter::fonts_dir(), tmp / "root" / "fonts");
  EXPECT_FALSE(std::filesystem::exists(tmp / "root"));
}

}  // namespace
