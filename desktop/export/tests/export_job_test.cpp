// The export's parts without a window: the companion's arguments per format and scope, the title of
// a part, the landed export's message, and the write probe of the export folder.

#include "desktop/export/export_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/strict_json.h"

#include "common/tests/support.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"

namespace tessomar_desktop::exports {
namespace {

namespace fs = std::filesystem;

ExportJob job_of(std::uint8_t format, std::optional<std::string> scope = std::nullopt, std::string scope_title = {}) {
  return {.project_id = "p1",
          .root = "/books/one",
          .work_title = "\u4e66",
          .destination = "/out",
          .layout = "book",
          .scope = std::move(scope),
          .scope_title = std::move(scope_title),
          .format = format};
}

TEST(ExportArgs, EachFormatItsWordOnlyPdfTheLayoutAndAScopeItsNode) {
  struct Case {
    const char* name;
    ExportJob job;
    jobs::Args tail;  // after the title
  };
  const jobs::Args head = {"--project", "/books/one", "--json"};
  const Case cases[] = {
      {"pdf", job_of(0), {"--template", "book"}},
      {"pdf of a part", job_of(0, "c7", "\u5377\u4e00"), {"--template", "book", "--scope", "c7"}},
      {"word", job_of(1), {}},
      {"e-book of a part", job_of(2, "c7"), {"--scope", "c7"}},
      {"markdown", job_of(3), {}},
  };
  const char* words[] = {"pdf", "pdf", "docx", "ebook", "export-md"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    jobs::Args want = head;
    for (const char* part : {words[i], "--out-dir", "/out", "--title", "T"}) want.push_back(part);
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(export_args(c.job, "T"), want) << c.name;
  }
  // The prose font goes with a PDF only, joined to its flag.
  ExportJob prose = job_of(0);
  prose.prose_font = "LXGW WenKai";
  EXPECT_EQ(export_args(prose, "T").back(), "--prose-font=LXGW WenKai");
  prose.format = 1;
  EXPECT_EQ(export_args(prose, "T").back(), "T");
  // An empty layout is still sent, as it is.
  ExportJob blank = job_of(0);
  blank.layout.clear();
  EXPECT_EQ(export_args(blank, "T").back(), "");
}

TEST(ExportTitle, TheWorkAPartByItsTitleOrTheWorkAndUntitledKeptShort) {
  EXPECT_EQ(export_title(job_of(0), "\u65e0\u9898"), "\u4e66");
  EXPECT_EQ(export_title(job_of(0, "c7", "\u5377\u4e00"), "\u65e0\u9898"), "\u5377\u4e00");
  EXPECT_EQ(export_title(job_of(0, "c7"), "Untitled"), "\u4e66-Untitled");
  ExportJob long_work = job_of(0, "c7");
  long_work.work_title = std::string(50, 'w');
  EXPECT_EQ(export_title(long_work, "Untitled"), std::string(31, 'w') + "-Untitled");
}

TEST(ExportMessage, SaysWhereAndNamesAtMostThreeOfEachList) {
  i18n::EN = true;
  jobs::ExportLanding landing;
  landing.path = "/out/a.pdf";
  EXPECT_EQ(export_message(0, landing), "Exported PDF \u2192 /out/a.pdf");
  EXPECT_EQ(export_message(2, landing), "Exported e-book \u2192 /out/a.pdf");
  landing.renamed = true;
  landing.page_setup_yielded = {"a", "b", "c", "d", "e"};
  landing.dangling_anchors = {"x"};
  landing.unrendered_formulas = {"c\uff1a\\foo"};
  landing.missing_glyphs = {"\u0D06 U+0D06"};
  landing.left_out_cards = {"a.md", "b"};
  landing.flattened_cards = {"d"};
  EXPECT_EQ(export_message(0, landing),
            i18n::trf("toast.export_ok_renamed", {{"path", "/out/a.pdf"}}) + " 2 cards left out: a.md\u3001b (could not be read). " +
                i18n::trf("toast.export_page_setup_yielded_more", {{"n", "5"}, {"names", "a\u3001b\u3001c"}}) + " " +
                i18n::trf("toast.export_dangling_anchors", {{"n", "1"}, {"names", "x"}}) + " " +
                i18n::trf("toast.export_unrendered_formulas", {{"n", "1"}, {"names", "c\uff1a\\foo"}}) + " " +
                i18n::trf("toast.export_missing_glyphs", {{"n", "1"}, {"names", "\u0D06 U+0D06"}}) + " " +
                i18n::trf("toast.export_flattened", {{"n", "1"}, {"names", "d"}}));
  // The landing record of the companion names them in lists of its own.
  const jobs::ExportLanding named = jobs::read_export_landing(
      tessomar_common::strict_json::parse(
          R"({"path":"/out/c.pdf","unrendered_formulas":["c\uff1a\\foo"],"missing_glyphs":["\u0D06 U+0D06",3],)"
          R"("left_out_cards":["a.md","b"],"flattened_cards":["d"]})")
          .value());
  EXPECT_EQ(named.unrendered_formulas, landing.unrendered_formulas);
  EXPECT_EQ(named.missing_glyphs, landing.missing_glyphs);
  EXPECT_EQ(named.left_out_cards, landing.left_out_cards);
  EXPECT_EQ(named.flattened_cards, landing.flattened_cards);
  // A layout that named a deleted style: the companion's notice becomes the window's own words.
  const jobs::ExportLanding fell_back = jobs::read_export_landing(
      tessomar_common::strict_json::parse(R"({"path":"/out/b.pdf","notice":"\u6837\u5f0f\u4e0d\u5728"})").value());
  EXPECT_EQ(export_message(0, fell_back), "Exported PDF \u2192 /out/b.pdf " + std::string(i18n::tr("toast.export_style_gone")));
  i18n::EN = false;
}

// Families a style names that are not installed are told with the style, in either language.
TEST(ExportMessage, NamesTheFontsAStyleLacksAndTheStyle) {
  const jobs::ExportLanding landing = jobs::read_export_landing(
      tessomar_common::strict_json::parse(
          R"({"path":"/out/a.pdf","missing_fonts":["Garamond Premier","\u65b9\u6b63\u4e66\u5b8b"],"style":"\u6696\u4e66\u5377"})")
          .value());
  ASSERT_EQ(landing.missing_fonts.size(), 2u);
  for (bool en : {false, true}) {
    tsm_i18n_test::Lang lang(en);
    const std::string said = export_message(0, landing);
    const std::string names = "Garamond Premier" + std::string(en ? ", " : "\u3001") + "\u65b9\u6b63\u4e66\u5b8b";
    EXPECT_NE(said.find(i18n::trf("toast.export_missing_fonts", {{"style", "\u6696\u4e66\u5377"}, {"names", names}})),
              std::string::npos) << said;
  }
}

TEST(ExportProbe, MakesTheFolderRemovesAStaleProbeAndSaysWhyAFolderRefuses) {
  tsm_test::TempDir dir;
  // A folder that is not there yet is made with its parents; nothing is left in it.
  const fs::path fresh = dir / "a" / "b";
  EXPECT_TRUE(probe_export_folder(fresh).ok());
  EXPECT_TRUE(tsm_test::list_dir(fresh).empty());

  // A probe file left by this process is removed and the probe succeeds.
  const fs::path stale = fresh / (".tessomar-\u5199\u6743\u9650\u63a2\u9488-" + std::to_string(::getpid()));
  tsm_test::write_file(stale, "");
  EXPECT_TRUE(probe_export_folder(fresh).ok());
  EXPECT_FALSE(fs::exists(stale));

  // A link on the way (a folder of a project swapped for one at that moment) is refused, and
  // nothing is made where it leads: the export would write into the very folder probed.
  fs::create_directories(dir / "outside");
  fs::create_symlink(dir / "outside", dir / "linked");
  EXPECT_FALSE(probe_export_folder(dir / "linked" / "new").ok());
  EXPECT_FALSE(probe_export_folder(dir / "linked").ok());
  EXPECT_TRUE(tsm_test::list_dir(dir / "outside").empty());

  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  // A folder without write permission says why; a file in place of the folder too.
  const fs::path closed = dir / "closed";
  fs::create_directories(closed);
  fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
  const Fallible<void> refused = probe_export_folder(closed);
  fs::permissions(closed, fs::perms::owner_all);
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().message.empty());
  EXPECT_EQ(refused.error().kind, FailureKind::not_written);
  tsm_test::write_file(dir / "file", "x");
  EXPECT_FALSE(probe_export_folder(dir / "file" / "inner").ok());

  // A stale probe file that cannot be removed is named in the reason, in full-width parentheses.
  tsm_test::write_file(stale, "");
  fs::permissions(fresh, fs::perms::owner_read | fs::perms::owner_exec);
  const Fallible<void> probed = probe_export_folder(fresh);
  fs::permissions(fresh, fs::perms::owner_all);
  ASSERT_FALSE(probed.ok());
  const std::string& stuck = probed.error().message;
  EXPECT_TRUE(stuck.starts_with(stale.string() + "\uff08")) << stuck;
  EXPECT_TRUE(stuck.ends_with("\uff09")) << stuck;
}

}  // namespace
}  // namespace tessomar_desktop::exports
