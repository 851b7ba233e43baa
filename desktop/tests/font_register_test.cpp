/*
 * Follows a chosen prose font from the raw preference text, through the catalog's file names and
 * the font database, to the family name the views use. The first tests call those steps one by
 * one, with a private data root and either Qt's real font database or a recording one. The
 * `ProseFontApp` tests then run the whole path through the shell, which loads in the background
 * and keeps its progress in `look().prose_fonts`. A result counts there only once the event loop
 * has run, so these tests read the state before and after waiting.
 */
#include <QFont>
#include <QFontInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/look/font_register.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/fixture.h"
#include "export/fonts.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::prefs_from;
using tsm_desktop_test::QtEnv;

// Creating a symlink does not check its target, so on a machine without this font the tests fail
// later, at the outcome they expect, and not while the files are placed.
const fs::path kSystemWenKai = "/usr/share/fonts/truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf";

// Puts the real LXGW WenKai file into the fonts folder under `name`.
void place_wenkai(const std::string& name) {
  // Does nothing when the folder is already there, so a test can place several files.
  fs::create_directories(exporter::fonts_dir());
  // Throws if `name` is taken, so a test can place each name once. The bold name leads to the same
  // regular file; only the file name tells them apart.
  fs::create_symlink(kSystemWenKai, exporter::fonts_dir() / name);
}

// A font database that records what it was handed.
struct RecordingDatabase {
  // One entry for each font handed over, in order; an empty list means no data got as far as the
  // database.
  std::vector<qsizetype> sizes;
  bool accept = true;
  std::vector<std::string> known;
  FontDatabase db() {
    // Both functions keep a pointer to this recorder, so it must outlive the database made here.
    // They read `accept` and `known` when called, so a test may still change those afterwards.
    return {[this](const std::vector<QByteArray>& fonts) {
              for (const QByteArray& f : fonts) sizes.push_back(f.size());
              return accept;
            },
            [this] { return known; }};
  }
};

TEST(ProseFontChoice, PreferenceCatalogAndFamilyForTheViews) {
  QtEnv env;
  EXPECT_EQ(selected_prose_family(prefs_from({{"prose_font", "  LXGW WenKai \n"}})), "LXGW WenKai");
  // A preference of nothing but blanks counts as no preference, the same as an absent key.
  EXPECT_EQ(selected_prose_family(prefs_from({{"prose_font", " \t"}})), std::nullopt);
  EXPECT_EQ(selected_prose_family(prefs_from({})), std::nullopt);

  // `QtEnv` points the data root at `tmp/root`, so the catalog's files are expected in its `fonts`
  // folder, regular before bold.
  fs::path fonts = env.tmp / "root" / "fonts";
  EXPECT_EQ(font_files_of("LXGW WenKai"),
            (std::vector<fs::path>{fonts / "LXGWWenKai-Regular.ttf", fonts / "LXGWWenKai-Bold.ttf"}));
  EXPECT_EQ(font_files_of("Noto Sans CJK SC"),
            (std::vector<fs::path>{fonts / "NotoSansCJK-Regular.ttc", fonts / "NotoSansCJK-Bold.ttc"}));
  // Names are matched exactly, case included, and the interface's own default family is not in the
  // catalog.
  EXPECT_EQ(font_files_of("lxgw wenkai"), std::nullopt);
  EXPECT_EQ(font_files_of("Songti SC"), std::nullopt);

  // A chosen family reaches the views only once it is registered; until then they get "Songti SC".
  // An empty name falls back too, even if the set holds one.
  const std::set<std::string> registered{"LXGW WenKai"};
  EXPECT_EQ(family_for_interface(std::string("LXGW WenKai"), registered), "LXGW WenKai");
  EXPECT_EQ(family_for_interface(std::string("Noto Sans CJK SC"), registered), "Songti SC");
  EXPECT_EQ(family_for_interface(std::nullopt, registered), "Songti SC");
  EXPECT_EQ(family_for_interface(std::string(""), {""}), "Songti SC");
}

// The steps share one fonts folder and build on each other: the missing cases must run before the
// files that would satisfy them are placed.
TEST(ProseFontTask, OutcomesOfTheFiles) {
  QtEnv env;
  fs::path fonts = exporter::fonts_dir();
  fs::create_directories(fonts);
  FontDatabase qt = qt_font_database();

  // No file yet; then the bold file missing behind a present regular one.
  EXPECT_EQ(register_font_files("LXGW WenKai", *font_files_of("LXGW WenKai"), qt), FontOutcome::missing);
  place_wenkai("LXGWWenKai-Regular.ttf");
  EXPECT_EQ(register_font_files("LXGW WenKai", *font_files_of("LXGW WenKai"), qt), FontOutcome::missing);

  // A folder where the file should be cannot be read.
  fs::create_directories(fonts / "NotoSansCJK-Regular.ttc");
  EXPECT_EQ(register_font_files("Noto Sans CJK SC", *font_files_of("Noto Sans CJK SC"), qt),
            FontOutcome::unreadable);

  // Data the font database refuses.
  tsm_test::write_file(fonts / "NotoSerifCJK-Regular.ttc", "this is not a font");
  tsm_test::write_file(fonts / "NotoSerifCJK-Bold.ttc", "this is not a font either");
  EXPECT_EQ(register_font_files("Noto Serif CJK SC", *font_files_of("Noto Serif CJK SC"), qt),
            FontOutcome::refused);

  // The regular file is on disk by now, yet an empty list gives `no_files`: the outcome follows
  // the list passed in, not the folder.
  EXPECT_EQ(register_font_files("LXGW WenKai", {}, qt), FontOutcome::no_files);

  // Accepted data whose family is not the one asked for, then the right family.
  place_wenkai("LXGWWenKai-Bold.ttf");
  // The files load, but the database does not know the family by this spelling, which is told
  // apart from data it refuses.
  EXPECT_EQ(register_font_files("LXGW Wenkai Misspelt", *font_files_of("LXGW WenKai"), qt),
            FontOutcome::unknown_family);
  EXPECT_EQ(register_font_files("LXGW WenKai", *font_files_of("LXGW WenKai"), qt), FontOutcome::registered);
}

TEST(ProseFontTask, SizeLimitAcceptsExactly128MiB) {
  QtEnv env;
  fs::create_directories(exporter::fonts_dir());
  fs::path file = exporter::fonts_dir() / "big.ttf";
  tsm_test::write_file(file, "");
  // Growing an empty file gives it the full length without writing the bytes. Its content is no
  // font, which is why the recording database takes the place of Qt's.
  fs::resize_file(file, kMaxFontFileBytes);
  RecordingDatabase rec;
  rec.known = {"Big"};
  EXPECT_EQ(register_font_files("Big", {file}, rec.db()), FontOutcome::registered);
  EXPECT_EQ(rec.sizes, std::vector<qsizetype>{static_cast<qsizetype>(kMaxFontFileBytes)});

  fs::resize_file(file, kMaxFontFileBytes + 1);
  // Cleared so that the check below speaks for the second call alone: a file one byte over the
  // limit is refused before the database gets any data.
  rec.sizes.clear();
  EXPECT_EQ(register_font_files("Big", {file}, rec.db()), FontOutcome::refused);
  EXPECT_TRUE(rec.sizes.empty());
}

TEST(ProseFontTask, DiagnosticLines) {
  EXPECT_EQ(font_diagnostic(FontOutcome::unreadable, "X"),
            "字体「X」的文件读不出来（权限或磁盘故障）——写作界面回落到默认字体");
  EXPECT_EQ(font_diagnostic(FontOutcome::refused, "X"),
            "字体「X」没能装进渲染引擎（文件可能损坏）——写作界面回落到默认字体");
  EXPECT_EQ(font_diagnostic(FontOutcome::unknown_family, "X"),
            "字体「X」装进去了，渲染引擎却不认这个族名——`export::CATALOG` 里登记的族名多半写错了");
  EXPECT_EQ(font_diagnostic(FontOutcome::no_files, "X"), "字体「X」在 `export::CATALOG` 里一个文件都没登记——没东西可喂");
  // A missing file gives no line, and a later trigger tries it again; success has nothing to
  // report.
  EXPECT_EQ(font_diagnostic(FontOutcome::missing, "X"), std::nullopt);
  EXPECT_EQ(font_diagnostic(FontOutcome::registered, "X"), std::nullopt);
}

TEST(ProseFontApp, TwoQuickCallsStartOneTaskAndTheRerunDoesNothingMore) {
  QtEnv env;
  place_wenkai("LXGWWenKai-Regular.ttf");
  place_wenkai("LXGWWenKai-Bold.ttf");
  AppOnWindow w(tsm_desktop_test::Prefs{{"prose_font", " LXGW WenKai "}});
  App& app = *w.app;
  app.shell().register_prose_font();
  app.shell().register_prose_font();
  // Read before the event loop runs, so the first task still counts as in flight. The second call
  // starts no other task and only sets `rerun`.
  EXPECT_EQ(app.shell().look().prose_fonts.in_flight, 1u);
  EXPECT_TRUE(app.shell().look().prose_fonts.rerun);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.shell().look().prose_fonts.in_flight == 0; }, 20000));
  EXPECT_EQ(app.shell().look().prose_fonts.registered, std::set<std::string>{"LXGW WenKai"});
  EXPECT_FALSE(app.shell().look().prose_fonts.rerun);
  // The name stays in `started` after success, which is why the rerun finds nothing left to load.
  EXPECT_EQ(app.shell().look().prose_fonts.started, std::set<std::string>{"LXGW WenKai"});
  EXPECT_EQ(family_for_interface(selected_prose_family(app.prefs()), app.shell().look().prose_fonts.registered),
            "LXGW WenKai");
}

TEST(ProseFontApp, AMissingFileIsTriedAgainOnTheNextTrigger) {
  QtEnv env;
  AppOnWindow w(tsm_desktop_test::Prefs{{"prose_font", "LXGW WenKai"}});
  App& app = *w.app;
  app.shell().register_prose_font();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.shell().look().prose_fonts.in_flight == 0; }, 20000));
  // A missing file takes the family out of `started` again; if it stayed there, the next trigger
  // would skip it.
  EXPECT_TRUE(app.shell().look().prose_fonts.started.empty());
  EXPECT_TRUE(app.shell().look().prose_fonts.registered.empty());

  place_wenkai("LXGWWenKai-Regular.ttf");
  place_wenkai("LXGWWenKai-Bold.ttf");
  app.shell().register_prose_font();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.shell().look().prose_fonts.in_flight == 0; }, 20000));
  EXPECT_EQ(app.shell().look().prose_fonts.registered, std::set<std::string>{"LXGW WenKai"});
}

TEST(ProseFontApp, AGivenUpFamilyIsReportedOnceAndNotRetried) {
  QtEnv env;
  fs::create_directories(exporter::fonts_dir());
  tsm_test::write_file(exporter::fonts_dir() / "NotoSerifCJK-Regular.ttc", "garbage");
  tsm_test::write_file(exporter::fonts_dir() / "NotoSerifCJK-Bold.ttc", "garbage");
  AppOnWindow w(tsm_desktop_test::Prefs{{"prose_font", "Noto Serif CJK SC"}});
  App& app = *w.app;
  // The capture spans both calls, so a second report of the same family would show up in `err`.
  testing::internal::CaptureStderr();
  app.shell().register_prose_font();
  // The result is kept and asserted only after the capture has ended, because a failing
  // `ASSERT_TRUE` returns at once and would leave stderr captured for later tests.
  bool done = QTest::qWaitFor([&] { return app.shell().look().prose_fonts.in_flight == 0; }, 20000);
  app.shell().register_prose_font();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done);
  EXPECT_EQ(err, "字体「Noto Serif CJK SC」没能装进渲染引擎（文件可能损坏）——写作界面回落到默认字体\n");
  // No event loop has run since the second call, so a task it had started would still be counted
  // here.
  EXPECT_EQ(app.shell().look().prose_fonts.in_flight, 0u);
  EXPECT_FALSE(app.shell().look().prose_fonts.rerun);
  EXPECT_TRUE(app.shell().look().prose_fonts.registered.empty());
}

TEST(FontNames, TheInterfacesFamilyNamesResolveToInstalledFonts) {
  install_font_substitutions();
  const std::pair<const char*, const char*> cases[] = {
      {"Songti SC", "Noto Serif CJK SC"},
      {"PingFang SC", "Noto Sans CJK SC"},
      {"Kaiti SC", "LXGW WenKai"},
      {"Georgia", "DejaVu Serif"},
  };
  for (const auto& [named, installed] : cases) {
    // `QFont::family()` would only repeat the requested name; `QFontInfo` tells which installed
    // font Qt really picked.
    EXPECT_EQ(QFontInfo(QFont(named)).family().toStdString(), installed) << named;
  }
}

TEST(ProseFontApp, NoPreferenceOrAFamilyOutsideTheCatalogStartsNothing) {
  QtEnv env;
  for (const char* value : {"", "Songti SC", "lxgw wenkai"}) {
    // A new `App` for each value, so nothing started for one value can show up under the next.
    AppOnWindow w(tsm_desktop_test::Prefs{{"prose_font", value}});
    w.app->shell().register_prose_font();
    EXPECT_TRUE(w.app->shell().look().prose_fonts.started.empty()) << value;
    EXPECT_EQ(w.app->shell().look().prose_fonts.in_flight, 0u);
  }
}

}  // namespace
}  // namespace tessomar_desktop
