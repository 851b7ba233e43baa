#include <gtest/gtest.h>

#include <set>

#include "common/tests/support.h"
#include "export/fonts.h"

namespace {

TEST(FontCatalog, EntriesAndLookupByExactFamily) {
  ASSERT_EQ(exporter::CATALOG.size(), 4u);
  std::set<std::string_view> ids;
  for (const auto& entry : exporter::CATALOG) {
    ids.insert(entry.id);
    EXPECT_FALSE(entry.files.empty()) << entry.id;
    EXPECT_EQ(exporter::font_by_family(entry.family), &entry);
  }
  EXPECT_EQ(ids, (std::set<std::string_view>{"lxgw-wenkai", "source-han-serif", "source-han-sans", "new-cm"}));
  const exporter::FontEntry* cm = exporter::font_by_family("New Computer Modern");
  ASSERT_NE(cm, nullptr);
  ASSERT_EQ(cm->files.size(), 2u);
  EXPECT_EQ(cm->files[0], "NewCM10-Regular.otf");
  EXPECT_EQ(cm->files[1], "NewCMMath-Regular.otf");
  EXPECT_EQ(exporter::font_by_family("LXGW WenKai")->files[0], "LXGWWenKai-Regular.ttf");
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
