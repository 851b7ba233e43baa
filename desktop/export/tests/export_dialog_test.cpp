// The export dialog in the window: what each opening starts from, the arguments each format and
// scope hands the companion and the file opened afterwards, the folder probe's refusals (a folder
// that cannot be written, one that does not answer, a dialog closed meanwhile, a scope gone), one
// real PDF read back, and marking the work.

#include <QInputMethodEvent>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <memory>

#include "common/tests/support.h"
#include "desktop/ai/ai.h"
#include "desktop/cards/cards.h"
#include "desktop/cloud/cloud.h"
#include "desktop/cards/node_action.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/export/exports.h"
#include "desktop/export/overlays.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/rooms.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/system_open.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/fake_opener.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {
namespace {

namespace fs = std::filesystem;

struct ExportTest : StudioTest {
  tsm_desktop_test::FakeOpener opener{env.tmp.path(), 0};
  fs::path root;
  fs::path out;

  ExportTest() {
    standin.log();
    root = make_book("\u4e66");
    out = env.tmp / "exports";
    open_and_wait(root.string());
  }
  ~ExportTest() override { tsm_desktop_test::finish_background_work(); }

  const ExportState& exports() { return app.exports().dialog(); }
  void wait_for(const std::function<bool()>& done) { ASSERT_TRUE(QTest::qWaitFor(done, 60000)) << app.toast().text.value_or(""); }
  // Every export command answers that it wrote `<out>/<word>.out`, which it makes.
  void script_exports() {
    nlohmann::json entries = nlohmann::json::array();
    for (const char* word : {"pdf", "docx", "ebook", "export-md"}) {
      const fs::path file = out / (std::string(word) + ".out");
      entries.push_back({{"match", {"--project", root.string(), "--json", word}},
                         {"stdout", {nlohmann::json({{"path", file.string()}, {"renamed", false}}).dump()}},
                         {"then_touch", file.string()}});
    }
    script(entries);
  }
  // The arguments of the companion's export calls so far.
  std::vector<std::vector<std::string>> export_calls() {
    std::vector<std::vector<std::string>> calls;
    for (const std::vector<std::string>& args : standin.calls()) {
      if (std::find(args.begin(), args.end(), "--out-dir") != args.end()) calls.push_back(args);
    }
    return calls;
  }
  void choose_folder(const fs::path& folder) { app.exports().choose_export_dir_once(folder.string()); }
  static std::string export_message_of(std::uint8_t format, const fs::path& file) {
    jobs::ExportLanding landing;
    landing.path = file.string();
    return exports::export_message(format, landing);
  }
};

TEST_F(ExportTest, EachOpeningStartsAfreshWithTheScopeOfWhereItWasOpened) {
  i18n::EN = true;
  app.studio().select(id("\u7532"));
  app.frame().set_mode(StudioMode::body);
  app.exports().open_export(std::nullopt);
  pass();
  EXPECT_EQ(exports().scope_id, id("\u7532"));
  auto* title = find<QLabel>("export-title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), ui::qs(i18n::trf("export.title_chapter", {{"t", "\u7532"}})));
  app.exports().set_export_format(2);
  app.exports().toggle_export_more();
  app.exports().set_export_layout("book");
  choose_folder(out);
  pass();
  EXPECT_FALSE(find("exptmpl-book")->isVisible()) << "layouts are for a PDF only";
  app.exports().dismiss_export();

  app.frame().set_mode(StudioMode::wall);
  app.studio().select(id("\u5377\u4e00"));
  app.exports().open_export(std::nullopt);
  pass();
  EXPECT_EQ(exports().scope_id, id("\u5377\u4e00"));
  EXPECT_EQ(exports().format, 0);
  EXPECT_FALSE(exports().more_open);
  EXPECT_FALSE(exports().dir_once);
  EXPECT_EQ(exports().template_name, app.exports().preview().book_template);
  app.exports().toggle_export_more();
  pass();
  EXPECT_TRUE(find("exptmpl-book")->isVisible());
  ASSERT_NE(find(ui::qs("expscope-" + id("\u5377\u4e00"))), nullptr);
  QTest::mouseClick(find("expscope-whole"), Qt::LeftButton);
  pass();
  EXPECT_FALSE(exports().scope_id);
  EXPECT_EQ(title->text(), ui::trq("export.title_whole"));
  // A target that is gone: the whole work's title, and no row marked.
  app.exports().set_export_scope("gone");
  pass();
  EXPECT_EQ(title->text(), ui::trq("export.title_whole"));
  i18n::EN = false;
}

// "More options" draws its rows whole, one under the other, the first time it opens, in a PDF's
// dialog (with its layouts) and in another format's.
// While a window-level dialog is open the export control only says so: no export dialog opens over
// it and the studio keeps its overlay; once the dialog is closed the same click opens the export.
TEST_F(ExportTest, TheExportControlWaitsWhileAWindowDialogIsOpen) {
  struct Case {
    const char* name;
    std::function<void()> open;
    std::function<void()> close;
  };
  const std::vector<Case> cases = {
      {"the AI typesetting-style dialog, opened from the assistant panel",
       [&] {
         app.ai().open_panel();
         app.ai().set_tab(ai::AiTab::typeset);
         pass();
         ASSERT_TRUE(visible("ai-longts-style"));
         QTest::mouseClick(find("ai-longts-style"), Qt::LeftButton);
         pass();
         ASSERT_TRUE(visible("paper-ai-go"));
       },
       [&] {
         QTest::mouseClick(find("paper-ai-close"), Qt::LeftButton);
         pass();
         app.ai().close_panel();
       }},
      {"the confirmation of joining a shared book", [&] { tsm_desktop_test::state_of(app.rooms()).join = JoinCollab{}; },
       [&] { tsm_desktop_test::state_of(app.rooms()).join.reset(); }},
      {"the stop-backup confirmation", [&] { tsm_desktop_test::state_of(app.cloud()).stop_dialog_open = true; },
       [&] { tsm_desktop_test::state_of(app.cloud()).stop_dialog_open = false; }},
      {"the restore dialog", [&] { tsm_desktop_test::state_of(app.cloud()).restore_dialog = RestoreDialog{}; },
       [&] { tsm_desktop_test::state_of(app.cloud()).restore_dialog.reset(); }},
  };
  for (const bool english : {false, true}) {
    i18n::EN = english;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      app.frame().set_mode(StudioMode::body);
      pass();
      c.open();
      tsm_desktop_test::toast_of(app).text.reset();
      QWidget* control = find(QString("act-") + ui::trq("toolbar.export"));
      ASSERT_NE(control, nullptr);
      QTest::mouseClick(control, Qt::LeftButton);
      pass();
      EXPECT_EQ(app.toast().text, std::string(i18n::tr("paper.busy_modal")));
      EXPECT_EQ(app.frame().state().overlay, OverlayId{});
      EXPECT_FALSE(visible("export-box"));
      c.close();
      pass();
      QTest::mouseClick(control, Qt::LeftButton);
      pass();
      EXPECT_TRUE(visible("export-box"));
      QTest::mouseClick(find("export-cancel"), Qt::LeftButton);
      pass();
      ASSERT_EQ(app.frame().state().overlay, OverlayId{});
    }
  }
}

TEST_F(ExportTest, MoreOptionsDrawsItsRowsWholeOnItsFirstOpening) {
  app.studio().select(id("\u7532"));
  app.frame().set_mode(StudioMode::body);
  for (const std::uint8_t format : {exports::kPdfFormat, std::uint8_t{2}}) {
    SCOPED_TRACE(int{format});
    app.exports().open_export(std::nullopt);
    pass();
    app.exports().set_export_format(format);
    pass();
    // One drawing, as the window draws after a click, and the events it leads to; no second
    // drawing to mend it.
    QTest::mouseClick(find("export-more"), Qt::LeftButton);
    ASSERT_TRUE(exports().more_open);
    QApplication::processEvents();
    QApplication::processEvents();
    std::vector<QWidget*> rows = {find("expscope-whole"), find(ui::qs("expscope-" + id("\u7532")))};
    if (format == exports::kPdfFormat) {
      for (const exports::LayoutInfo& layout : exports::kBuiltInLayouts) rows.push_back(find(ui::qs("exptmpl-" + std::string(layout.slug))));
    }
    rows.push_back(find("export-dest"));
    rows.push_back(find("export-do"));
    const QWidget* above = nullptr;
    for (QWidget* row : rows) {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(tsm_desktop_test::drawn_whole(row), "") << row->objectName().toStdString();
      if (above != nullptr) {
        EXPECT_GE(row->mapTo(&window, QPoint(0, 0)).y(), above->mapTo(&window, QPoint(0, above->height())).y())
            << row->objectName().toStdString() << " overlaps " << above->objectName().toStdString();
      }
      above = row;
    }
    app.exports().dismiss_export();
    pass();
  }
}

// The author's styles follow the built-in layouts once the list read at the opening lands; the
// one chosen in the layout menu is the checked row. A list not read yet, or one that failed,
// leaves the built-in rows alone, without a word.
TEST_F(ExportTest, TheAuthorsStylesFollowTheBuiltInLayoutsAndTheChosenOneIsChecked) {
  const fs::path gate = env.tmp / "styles-gate";
  const std::string listed =
      R"({"kinds":[{"kind":"style","items":[{"slug":"warm","name":"\u6696\u8c03"},{"slug":"book","name":"\u6211\u7684\u4e66"}]}]})";
  script({{{"match", {"--json", "prefs", "list", "style"}}, {"delay_until", gate.string()}, {"stdout", {listed}}}});
  app.exports().pick_pdf_template("warm");
  const auto list_reads = [&] {
    std::size_t n = 0;
    for (const std::vector<std::string>& args : calls()) n += args == std::vector<std::string>{"--json", "prefs", "list", "style"};
    return n;
  };
  const std::size_t reads_before = list_reads();
  app.exports().open_export(std::nullopt);
  app.exports().toggle_export_more();
  pass();
  wait([&] { return list_reads() == reads_before + 1; });
  // Not read yet: the built-in layouts, none of them checked.
  EXPECT_FALSE(visible("expcustom-warm"));
  for (const exports::LayoutInfo& layout : exports::kBuiltInLayouts) {
    EXPECT_FALSE(label(ui::qs("exptmpl-" + std::string(layout.slug))).contains(QString("\u2713"))) << layout.slug;
  }
  EXPECT_FALSE(app.toast().text);

  tsm_test::write_file(gate, "");
  ASSERT_TRUE(wait([&] { return visible("expcustom-warm") && visible("expcustom-book"); }));
  // In list order under the built-in rows, each with its name and the hint; the chosen one checked.
  QWidget* above = find("exptmpl-essay");
  for (const char* id : {"expcustom-warm", "expcustom-book"}) {
    QWidget* row = find(id);
    EXPECT_GE(row->mapTo(&window, QPoint(0, 0)).y(), above->mapTo(&window, QPoint(0, above->height())).y()) << id;
    EXPECT_EQ(tsm_desktop_test::drawn_whole(row), "") << id;
    EXPECT_TRUE(label(id).contains(ui::trq("paper.row_hint"))) << id;
    above = row;
  }
  EXPECT_TRUE(label("expcustom-warm").contains(QString("\u6696\u8c03")));
  EXPECT_TRUE(label("expcustom-warm").contains(QString("\u2713")));
  EXPECT_FALSE(label("expcustom-book").contains(QString("\u2713")));
  // A style whose key is a built-in layout's is checked with it.
  QTest::mouseClick(find("expcustom-book"), Qt::LeftButton);
  pass();
  EXPECT_EQ(exports().template_name, "book");
  EXPECT_TRUE(label("expcustom-book").contains(QString("\u2713")));
  EXPECT_TRUE(label("exptmpl-book").contains(QString("\u2713")));
  EXPECT_FALSE(label("expcustom-warm").contains(QString("\u2713")));
  // Layouts are for a PDF only.
  app.exports().set_export_format(1);
  pass();
  EXPECT_FALSE(visible("expcustom-warm"));
  app.exports().dismiss_export();

  // The next opening reads the list again; when that fails, the built-in rows alone and no message.
  script({{{"match", {"--json", "prefs", "list", "style"}}, {"stderr", "broken"}, {"exit", 1}}});
  app.dismiss_toast();
  app.exports().open_export(std::nullopt);
  app.exports().toggle_export_more();
  ASSERT_TRUE(wait([&] {
    const auto& list = app.settings().state().paper.style_list;
    return list && !*list;
  }));
  EXPECT_TRUE(visible("exptmpl-essay"));
  EXPECT_FALSE(visible("expcustom-warm"));
  EXPECT_FALSE(visible("expcustom-book"));
  EXPECT_FALSE(app.toast().text);
}

// At the window's smallest the options scroll under "More options" and Export stays in view, in
// both languages.
TEST_F(ExportTest, OnTheSmallestWindowTheOptionsScrollAndExportStaysInView) {
  // Eight styles of the author's: more rows than the box has room for.
  nlohmann::json items = nlohmann::json::array();
  for (const char* slug : {"a", "b", "c", "d", "e", "f", "g", "h"}) items.push_back({{"slug", slug}, {"name", slug}});
  const nlohmann::json listed = {{"kinds", {{{"kind", "style"}, {"items", items}}}}};
  script({{{"match", {"--json", "prefs", "list", "style"}}, {"stdout", {listed.dump()}}}});
  window.resize(kWindowMinWidth, kWindowMinHeight);
  app.studio().select(id("\u7532"));
  for (const bool en : {false, true}) {
    SCOPED_TRACE(en ? "English" : "Chinese");
    i18n::EN = en;
    app.exports().open_export(std::nullopt);
    pass();
    QTest::mouseClick(find("export-more"), Qt::LeftButton);
    ASSERT_TRUE(wait([&] { return visible("expcustom-h"); }));
    for (const char* id : {"export-title", "expfmt-PDF", "export-more", "export-cancel", "export-do"}) {
      EXPECT_EQ(tsm_desktop_test::drawn_whole(find(id)), "") << id;
    }
    auto* options = find<QScrollArea>("export-options");
    ASSERT_NE(options, nullptr);
    // The scroll bar takes its range once the area's layout has run.
    EXPECT_TRUE(wait([&] { return options->verticalScrollBar()->maximum() > 0; }));
    QWidget* last = find("export-dest");
    options->ensureWidgetVisible(last, 0, 0);
    EXPECT_EQ(tsm_desktop_test::drawn_whole(last), "");
    app.exports().dismiss_export();
    pass();
  }
  i18n::EN = false;
}

TEST_F(ExportTest, EachFormatAndScopeReachesTheCompanionAndTheWrittenFileIsOpened) {
  i18n::EN = true;
  script_exports();
  struct Case {
    std::uint8_t format;
    const char* word;
    bool part;
  };
  const Case cases[] = {{0, "pdf", false}, {0, "pdf", true}, {1, "docx", false}, {2, "ebook", true}, {3, "export-md", false}};
  for (const Case& c : cases) {
    fs::remove(opener.log);
    app.exports().open_export(c.part ? std::optional(id("\u5377\u4e00")) : std::nullopt);
    if (!c.part) app.exports().set_export_scope(std::nullopt);
    app.exports().set_export_format(c.format);
    app.exports().set_export_layout("manuscript");
    choose_folder(out);
    app.exports().do_export();
    pass();
    EXPECT_EQ(find<QLabel>("export-do")->text(), ui::trq("export.checking")) << c.word;
    wait_for([&] { return !exports().running && app.frame().state().overlay == OverlayId{}; });
    wait_for([&] { return !opener.seen().empty(); });
    const fs::path file = out / (std::string(c.word) + ".out");
    EXPECT_EQ(opener.seen(), "1\n" + file_uri(fs::canonical(file)).toStdString() + "\n") << c.word;
    EXPECT_EQ(app.toast().text.value_or(""), export_message_of(c.format, file)) << c.word;

    std::vector<std::string> want = {"--project", root.string(), "--json", c.word, "--out-dir", out.string(), "--title",
                                     c.part ? "\u5377\u4e00" : "\u4e66"};
    if (c.format == 0) {
      want.push_back("--template");
      want.push_back("manuscript");
      // No prose font of the author's is registered here: the installed face of the fallback.
      want.push_back("--prose-font=Noto Serif CJK SC");
    }
    if (c.part) {
      want.push_back("--scope");
      want.push_back(id("\u5377\u4e00"));
    }
    ASSERT_FALSE(export_calls().empty());
    EXPECT_EQ(export_calls().back(), want) << c.word;
  }
  // A PDF with another layout made it the stored one.
  EXPECT_EQ(app.exports().preview().book_template, "manuscript");
  EXPECT_EQ(tessomar_workspace::pref_get("pdf_template").value_or(""), "manuscript");
  i18n::EN = false;
}

TEST_F(ExportTest, AFolderThatRefusesOrDoesNotAnswerStopsTheExportWithItsReason) {
  i18n::EN = true;
  std::vector<std::function<void()>> looks;
  app.exports().probe_timer = [&](int ms, std::function<void()> fire) {
    EXPECT_EQ(ms, 80);
    looks.push_back(std::move(fire));
  };
  const auto look_once = [&] {
    for (auto& fire : std::exchange(looks, {})) fire();
  };
  // Answers only when the test says so; counts its runs.
  auto release = std::make_shared<std::promise<void>>();
  auto held = release->get_future().share();
  auto probes = std::make_shared<std::atomic<int>>(0);
  app.exports().folder_probe = [held, probes](const fs::path&) -> tessomar_desktop::Fallible<void> {
    *probes += 1;
    held.wait();
    return {};
  };

  app.exports().open_export(std::nullopt);
  choose_folder(out);
  app.exports().do_export();
  // A second press before the button is drawn disabled starts nothing.
  app.exports().do_export();
  EXPECT_EQ(app.toast().text.value_or(""), i18n::tr("toast.export_running"));
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(looks.size(), 1u) << i;
    look_once();
  }
  EXPECT_TRUE(looks.empty());
  EXPECT_EQ(app.toast().text.value_or(""), i18n::trf("toast.export_dir_hang", {{"path", out.string()}}));
  ASSERT_TRUE(exports().dir_hung);
  EXPECT_FALSE(exports().running);
  EXPECT_EQ(app.frame().state().overlay, exports::kExportDialog);

  // Refused at once while the mark is fresh; after 300 s the folder is probed again.
  app.dismiss_toast();
  app.exports().do_export();
  EXPECT_EQ(app.toast().text.value_or(""), i18n::trf("toast.export_dir_hang", {{"path", out.string()}}));
  EXPECT_FALSE(exports().running);
  tsm_desktop_test::state_of(app.exports()).dialog.dir_hung->second -= std::chrono::seconds(300);
  app.exports().do_export();
  EXPECT_TRUE(exports().running);
  wait_for([&] { return probes->load() == 2; });

  // Closed while checking: the answer is dropped, no export starts and nothing is said.
  app.dismiss_toast();
  app.exports().dismiss_export();
  release->set_value();
  const std::size_t calls_before = export_calls().size();
  wait_for([&] {
    look_once();
    return !exports().running;
  });
  EXPECT_FALSE(app.toast().text);
  EXPECT_EQ(export_calls().size(), calls_before);

  // A folder that cannot be written says why; the dialog stays.
  app.exports().folder_probe = exports::probe_export_folder;
  tsm_test::write_file(env.tmp / "a-file", "x");
  app.exports().open_export(std::nullopt);
  choose_folder(env.tmp / "a-file" / "inner");
  app.exports().do_export();
  wait_for([&] {
    look_once();
    return !exports().running;
  });
  EXPECT_TRUE(app.toast().text.value_or("").starts_with("Can't write to the export location: " + (env.tmp / "a-file" / "inner").string()))
      << app.toast().text.value_or("");
  EXPECT_EQ(app.frame().state().overlay, exports::kExportDialog);

  // A scope that left the project: said, and the scope is cleared.
  choose_folder(out);
  app.exports().set_export_scope("gone");
  app.exports().do_export();
  wait_for([&] {
    look_once();
    return !exports().running;
  });
  EXPECT_EQ(app.toast().text.value_or(""), i18n::tr("toast.export_scope_gone"));
  EXPECT_FALSE(exports().scope_id);
  EXPECT_EQ(export_calls().size(), calls_before);
  i18n::EN = false;
}

TEST_F(ExportTest, ARealPdfOfThePartHoldsItsText) {
  app.exports().open_export(id("\u5377\u4e00"));
  choose_folder(out);
  app.exports().do_export();
  wait_for([&] { return app.frame().state().overlay == OverlayId{}; });
  wait_for([&] { return !exports().running; });
  const fs::path pdf = out / "\u5377\u4e00.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << app.toast().text.value_or("");
  QProcess pdftotext;
  pdftotext.start("/usr/bin/pdftotext", {QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(-1));
  const std::string text = pdftotext.readAllStandardOutput().toStdString();
  EXPECT_NE(text.find("\u4e59\u7684\u6b63\u6587"), std::string::npos) << text;
  EXPECT_EQ(text.find("\u4e01\u7684\u6b63\u6587"), std::string::npos) << text;
}

TEST_F(ExportTest, ACardTheExportCouldNotReadIsNamedInTheMessage) {
  // A card file that is a link out of the project: the companion refuses it and says so.
  tsm_test::write_file(env.tmp / "secret.md", "\u5916\u9762\n");
  fs::create_symlink(env.tmp / "secret.md", root / "\u94fe.md");
  open_and_wait(root.string());
  app.exports().open_export(std::nullopt);
  app.exports().set_export_scope(std::nullopt);
  choose_folder(out);
  app.exports().do_export();
  wait_for([&] { return app.frame().state().overlay == OverlayId{}; });
  wait_for([&] { return !exports().running; });
  const std::string message = app.toast().text.value_or("");
  EXPECT_NE(message.find(i18n::trf("toast.export_cards_left_out", {{"n", "1"}, {"names", "\u94fe"}})), std::string::npos)
      << message;
  EXPECT_EQ(message.find("\u5916\u9762"), std::string::npos) << message;
}

// A style made in the window, as an author makes it: through the new-style dialog of the
// typesetting settings, then chosen in the layout menu. The stitched book is typeset with it, and
// a PDF exported with its row carries what its rules put on every page; edited, its new rules do.
TEST_F(ExportTest, AStyleMadeInTheWindowTypesetsTheStitchedBookAndThePdf) {
  const auto click = [&](const QString& id) {
    QWidget* w = find(id);
    ASSERT_NE(w, nullptr) << id.toStdString();
    ASSERT_TRUE(w->isVisible()) << id.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    pass();
  };
  const auto styles = [&]() -> std::vector<StyleRow> {
    const auto& list = app.settings().state().paper.style_list;
    return list && *list ? list->value() : std::vector<StyleRow>{};
  };
  const auto calls_of = [&](const std::string& word) {
    std::vector<std::vector<std::string>> out;
    for (const std::vector<std::string>& args : calls()) {
      if (std::find(args.begin(), args.end(), word) != args.end()) out.push_back(args);
    }
    return out;
  };
  const auto template_of = [](const std::vector<std::string>& args) {
    const auto at = std::find(args.begin(), args.end(), "--template");
    return at != args.end() && at + 1 != args.end() ? *(at + 1) : std::string();
  };

  app.shell().navigate(Screen::settings);
  app.settings().pick_category(SettingsCategory::look);
  ASSERT_TRUE(wait([&] { return app.settings().state().paper.style_list.has_value(); }));
  click("tmpl-pick");
  click("mi-" + ui::trq("paper.new_card"));
  settings::Settings& s = app.settings();
  const auto type_into = [&](TextInput* input, const QString& text) {
    QTest::mouseClick(input->editor_widget(), Qt::LeftButton);
    QTest::keyClicks(input->editor_widget(), text);
  };
  type_into(s.style_key_input(), "mark");
  QTest::mouseClick(s.style_name_input()->editor_widget(), Qt::LeftButton);
  QInputMethodEvent chinese;
  chinese.setCommitString(QString::fromUtf8("\u8bb0\u53f7"));
  QApplication::sendEvent(s.style_name_input()->editor_widget(), &chinese);
  type_into(s.style_rules_input(), "#set page(header: [STYLEMARK])");
  pass();
  click("paper-new-save");
  ASSERT_TRUE(wait([&] { return !s.state().paper.new_style && styles().size() == 1 && styles()[0].name == "\u8bb0\u53f7"; }))
      << (s.state().paper.new_style ? s.state().paper.new_style->error.value_or(i18n::Phrase()).text() : std::string());
  click("tmpl-pick");
  click(ui::qs("mi-\u8bb0\u53f7"));
  EXPECT_EQ(app.exports().preview().book_template, "mark");

  // The stitched book is typeset with the style.
  app.shell().navigate(Screen::studio);
  pass();
  click("seg2");
  ASSERT_TRUE(wait([&] { return !app.exports().preview().book_preview_running && !calls_of("preview-book").empty(); }));
  EXPECT_EQ(template_of(calls_of("preview-book").back()), "mark");
  EXPECT_FALSE(app.exports().preview().book_pages.empty()) << app.toast().text.value_or("");

  // The export dialog shows it as the chosen layout; exported with its row, the PDF carries it.
  click("act-" + ui::trq("toolbar.export"));
  click("export-more");
  ASSERT_TRUE(wait([&] { return visible("expcustom-mark"); }));
  EXPECT_TRUE(label("expcustom-mark").contains(QString("\u2713")));
  app.exports().set_export_layout("book");
  pass();
  click("expcustom-mark");
  EXPECT_EQ(exports().template_name, "mark");
  click("expscope-whole");
  choose_folder(out);
  click("export-do");
  wait_for([&] { return app.frame().state().overlay == OverlayId{} && !exports().running; });
  ASSERT_FALSE(export_calls().empty());
  EXPECT_EQ(template_of(export_calls().back()), "mark");
  const fs::path pdf = out / "\u4e66.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << app.toast().text.value_or("");
  QProcess pdftotext;
  pdftotext.start("/usr/bin/pdftotext", {QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(-1));
  const std::string text = pdftotext.readAllStandardOutput().toStdString();
  EXPECT_NE(text.find("STYLEMARK"), std::string::npos) << text;
  EXPECT_NE(text.find("\u4e59\u7684\u6b63\u6587"), std::string::npos) << text;

  // Edited in the typesetting settings, the style's new rules typeset the book and the PDF.
  const std::size_t previews = calls_of("preview-book").size();
  app.shell().navigate(Screen::settings);
  pass();
  ASSERT_TRUE(wait([&] { return visible("tmpl-edit"); }));
  click("tmpl-edit");
  s.edit_style_rules_input()->set_text("#set page(header: [EDITEDMARK])");
  click("paper-edit-save");
  ASSERT_TRUE(wait([&] { return !s.state().paper.edit_style && styles().size() == 1 && styles()[0].rules == "#set page(header: [EDITEDMARK])"; }))
      << (s.state().paper.edit_style ? s.state().paper.edit_style->error.value_or(i18n::Phrase()).text() : std::string());
  app.shell().navigate(Screen::studio);
  pass();
  ASSERT_TRUE(wait([&] { return !app.exports().preview().book_preview_running && calls_of("preview-book").size() > previews; }));
  EXPECT_FALSE(app.exports().preview().book_pages.empty()) << app.toast().text.value_or("");
  fs::remove(pdf);
  click("act-" + ui::trq("toolbar.export"));
  click("export-more");
  click("expscope-whole");
  choose_folder(out);
  click("export-do");
  wait_for([&] { return app.frame().state().overlay == OverlayId{} && !exports().running; });
  ASSERT_TRUE(fs::exists(pdf)) << app.toast().text.value_or("");
  QProcess again;
  again.start("/usr/bin/pdftotext", {QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(again.waitForFinished(-1));
  const std::string edited = again.readAllStandardOutput().toStdString();
  EXPECT_NE(edited.find("EDITEDMARK"), std::string::npos) << edited;
  EXPECT_EQ(edited.find("STYLEMARK"), std::string::npos) << edited;
}

TEST_F(ExportTest, MarkingTheWorkTogglesItAndSaysSo) {
  i18n::EN = true;
  const std::string folder = id("\u5377\u4e00");
  app.exports().set_as_work(folder);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).work_root_id, folder);
  EXPECT_EQ(app.toast().text.value_or(""), i18n::trf("toast.work_set", {{"t", "\u5377\u4e00"}}));
  EXPECT_TRUE(app.exports().preview().book_preview_stale);
  app.exports().set_as_work(folder);
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).work_root_id);
  EXPECT_EQ(app.toast().text.value_or(""), i18n::tr("toast.work_unset"));
  // A card is no folder: refused with the project's reason; the work stays.
  app.exports().set_as_work(id("\u7532"));
  EXPECT_TRUE(app.toast().text.value_or("").starts_with("Failed to set Work: ")) << app.toast().text.value_or("");
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).work_root_id);
  // Clearing without a work says nothing; with one it goes back to the whole book.
  app.dismiss_toast();
  app.exports().clear_work();
  EXPECT_FALSE(app.toast().text);
  app.exports().set_as_work(folder);
  app.exports().clear_work();
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).work_root_id);
  EXPECT_EQ(app.toast().text.value_or(""), i18n::tr("toast.work_reset_ok"));

  // From the card menu: a folder's item marks it, the project's item gives the mark up; each says
  // which it does.
  const std::string project(kRootId);
  EXPECT_TRUE(node_action::unsets_work(app, project));
  node_action::run(NodeAction::SetAsWork, app, folder);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).work_root_id, folder);
  EXPECT_TRUE(node_action::unsets_work(app, folder));
  EXPECT_FALSE(node_action::unsets_work(app, project));
  node_action::run(NodeAction::SetAsWork, app, project);
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).work_root_id);
  i18n::EN = false;
}

}  // namespace
}  // namespace tsm_studio_test
