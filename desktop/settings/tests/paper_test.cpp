// The typesetting styles and the font pack against the stand-in companion: a style made by hand,
// chosen, edited and deleted; refusals of the key and of the screening; the one-sentence style with its
// fallback and failure; the font pack installed from a small fake font source with its progress, a
// second start and a failure; and the account change that stops all of it.

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

#include "common/fs.h"
#include "desktop/components/text_input.h"
#include "desktop/export/exports.h"
#include "desktop/jobs/jobs.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/settings/pref_grid.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/library_window.h"
#include "export/fonts.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using namespace tessomar_desktop;
using namespace std::chrono_literals;

struct PaperWindow : tsm_desktop_test::LibraryWindow {
  fs::path log = standin.log_file();
  fs::path gate = env.tmp / "gate";
  fs::path source = env.tmp / "system-fonts";
  tsm_test::EnvScope font_env{{"TESSOMAR_FONT_SOURCE", source.string()}};
  KeyDispatcher dispatcher;

  PaperWindow() : LibraryWindow(tsm_desktop_test::prefs_from({}), 900) {
    app.set_toast_timer([](int, std::function<void()>) {});
    keys::install(dispatcher, [this] { return &app.keys(); });
    qApp->installEventFilter(&dispatcher);
    standin.log();
    // Each reading must land before the next tick starts another; a loaded machine starts the
    // companion slowly.
    app.settings().font_tick = 3s;
  }
  ~PaperWindow() {
    qApp->removeEventFilter(&dispatcher);
    tsm_desktop_test::finish_background_work();
  }
  const PaperState& paper() { return app.settings().state().paper; }
  void open_look() {
    app.shell().navigate(Screen::settings);
    app.settings().pick_category(SettingsCategory::look);
    ASSERT_TRUE(wait([&] { return paper().style_list && paper().font_list; }));
  }
  // A body the page built again when a listing landed is shown by its layout on the event loop's
  // next turn.
  bool shown(const QString& id) {
    pass();
    QCoreApplication::processEvents();
    return visible(id);
  }
  void click(const QString& id) {
    ASSERT_TRUE(wait([&] { return find(id) != nullptr && find(id)->isVisible(); })) << id.toStdString();
    QWidget* w = find(id);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    pass();
  }
  // A click on a control shown now and a pass drawn after it, with no turn of the event loop, so
  // no companion answer can come in meanwhile.
  void press(const char* id) {
    QWidget* b = find(id);
    ASSERT_TRUE(b != nullptr && b->isVisible()) << id;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    window.root().pass(app);
  }
  std::string text(const QString& id) {
    auto* l = find<QLabel>(id);
    return l != nullptr ? l->text().toStdString() : "<none>";
  }
  // The calls of the companion so far whose arguments start with `prefix`.
  std::vector<nlohmann::json> calls(const std::vector<std::string>& prefix) {
    std::vector<nlohmann::json> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      nlohmann::json call = nlohmann::json::parse(line);
      const auto& args = call["args"];
      bool match = args.size() >= prefix.size();
      for (std::size_t i = 0; match && i < prefix.size(); ++i) match = args[i] == prefix[i];
      if (match) out.push_back(call);
    }
    return out;
  }
  void type_style(const std::string& key, const std::string& name, const std::string& rules) {
    app.settings().style_key_input()->set_text(key);
    app.settings().style_name_input()->set_text(name);
    app.settings().style_rules_input()->set_text(rules);
  }
  void put_source(const std::string& rel, const std::string& bytes) {
    fs::create_directories((source / rel).parent_path());
    tsm_test::write_file(source / rel, bytes);
  }
  // The account changes as a sign-out or another sign-in tells the window.
  void account_changes() {
    app.tell(&Feature::signed_in_changed);
    pass();
  }
};

TEST(Paper, AStyleIsMadeChosenAsTheLayoutAndDeleted) {
  PaperWindow w;
  w.open_look();
  EXPECT_EQ(w.text("tmpl-pick"), "Essay \u25be");
  EXPECT_FALSE(w.find("tmpl-del"));

  // The template menu ends with New style, which opens the dialog.
  w.click("tmpl-pick");
  w.click("mi-New style");
  ASSERT_TRUE(w.shown("paper-new-save"));
  EXPECT_FALSE(w.app.shell().menus().is_open<TemplateMenu>());

  // Missing rules, then a key the companion could read as a flag: nothing is sent.
  w.type_style("warm", "", " \n ");
  w.click("paper-new-save");
  EXPECT_EQ(w.paper().new_style->error, i18n::Phrase::of("paper.err_need_key_body"));
  w.type_style("--force", "", "#set text(size: 11pt)");
  w.click("paper-new-save");
  EXPECT_EQ(w.paper().new_style->error, i18n::Phrase::of("paper.err_bad_key"));
  EXPECT_TRUE(w.calls({"--json", "prefs", "add"}).empty());

  // The key is trimmed and stands for the blank name; the rules go as typed.
  w.type_style("  warm ", " ", "\n#set text(size: 11pt)\n");
  w.click("paper-new-save");
  ASSERT_TRUE(w.wait([&] { return !w.paper().new_style && w.paper().style_list && *w.paper().style_list && w.paper().style_list->value().size() == 1; }));
  const auto added = w.calls({"--json", "prefs", "add"});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["args"], nlohmann::json({"--json", "prefs", "add", "--name=warm", "--", "style", "warm"}));
  EXPECT_EQ(added[0]["stdin"], "\n#set text(size: 11pt)\n");

  // Chosen from the menu, it becomes the default layout and can be deleted.
  w.click("tmpl-pick");
  w.click("mi-warm");
  EXPECT_EQ(tessomar_workspace::pref_get("pdf_template"), std::optional<std::string>("warm"));
  EXPECT_EQ(w.text("tmpl-pick"), "warm \u25be");
  w.click("tmpl-del");
  w.click("tmpl-del-no");
  EXPECT_FALSE(w.paper().pending_delete);
  w.click("tmpl-del");
  // A second confirmation while the first runs sends nothing more: both come before the first
  // one's answer can.
  ASSERT_TRUE(w.wait([&] { return w.visible("tmpl-del-yes"); }));
  w.press("tmpl-del-yes");
  EXPECT_TRUE(w.paper().deleting);
  w.app.settings().confirm_paper_delete("warm");
  ASSERT_TRUE(w.wait([&] { return !w.paper().deleting && w.paper().style_list && *w.paper().style_list && w.paper().style_list->value().empty(); }));
  EXPECT_EQ(w.calls({"--json", "prefs", "remove"}).size(), 1u);
  // The layout keeps naming the deleted style, shown by its key with nothing to delete.
  EXPECT_EQ(tessomar_workspace::pref_get("pdf_template"), std::optional<std::string>("warm"));
  EXPECT_EQ(w.text("tmpl-pick"), "warm \u25be");
  EXPECT_FALSE(w.find("tmpl-del"));
  EXPECT_FALSE(w.paper().pending_delete);
}

// The page's readings of the styles, fonts and preference assets come back on every visit: one that
// brings what is shown leaves the body's widgets and the scroll position as they are; one that
// brings a new style draws it, the page kept where it was scrolled to.
TEST(Paper, AReadingThatBringsNothingNewLeavesThePageAsItIs) {
  PaperWindow w;
  w.open_look();
  w.settle();
  QScrollBar* bar = w.find<QScrollArea>("settings")->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 100);
  bar->setValue(bar->maximum() - 50);
  const int scrolled = bar->value();
  const QPointer<QWidget> body = w.find("settings-category-body");
  const QPointer<QWidget> pick = w.find("tmpl-pick");
  settings::Settings& s = w.app.settings();
  s.refresh_paper_styles();
  s.refresh_paper_fonts();
  s.refresh_prefs();
  s.refresh_engine();
  s.refresh_embed_model();
  w.settle();
  EXPECT_TRUE(body && pick);
  EXPECT_EQ(w.find("tmpl-pick"), pick.data());
  EXPECT_EQ(bar->value(), scrolled);

  auto made = jobs::call({"--json", "prefs", "add", "--name=Warm", "--", "style", "warm"},
                         {.limit = 20s, .input = std::string("#set text(size: 11pt)\n"), .feed = jobs::Feed::exact});
  ASSERT_TRUE(made) << made.error().message;
  s.refresh_paper_styles();
  w.settle();
  EXPECT_FALSE(body);
  EXPECT_EQ(bar->value(), scrolled);
  w.click("tmpl-pick");
  EXPECT_TRUE(w.visible("mi-Warm"));
}

// One of the author's styles is edited from the typesetting row: the dialog opens on its stored
// name and rules with its key fixed; cancel and blank rules send nothing; a refusal keeps the dialog
// and the stored style; a save replaces the style under the same key, which stays the layout.
TEST(Paper, AStyleIsEditedInPlaceAndCancelOrARefusalChangesNothing) {
  PaperWindow w;
  auto made = jobs::call({"--json", "prefs", "add", "--name=Warm", "--", "style", "warm"},
                         {.limit = 20s, .input = std::string("#set text(size: 11pt)\n"), .feed = jobs::Feed::exact});
  ASSERT_TRUE(made) << made.error().message;
  const std::size_t saves = w.calls({"--json", "prefs", "add"}).size();
  w.app.exports().pick_pdf_template("warm");
  w.open_look();
  settings::Settings& s = w.app.settings();
  const auto stored = [&] {
    const auto& list = w.paper().style_list;
    return list && *list && list->value().size() == 1 ? list->value()[0] : StyleRow{};
  };
  const auto open_edit = [&] {
    w.click("tmpl-edit");
    ASSERT_TRUE(w.shown("paper-edit-save"));
    EXPECT_EQ(w.text("paper-edit-key"), "warm");
  };
  open_edit();
  EXPECT_EQ(s.edit_style_name_input()->text(), "Warm");
  EXPECT_EQ(s.edit_style_rules_input()->text(), "#set text(size: 11pt)\n");
  // A second dialog is refused while it is open.
  s.open_paper_new();
  EXPECT_EQ(w.app.toast().text, std::string(i18n::tr("paper.busy_modal")));
  EXPECT_FALSE(w.paper().new_style);

  // Cancelled, nothing is sent and the next opening starts from the stored style again.
  s.edit_style_rules_input()->set_text("#set text(size: 30pt)");
  w.click("paper-edit-close");
  EXPECT_FALSE(w.paper().edit_style);
  open_edit();
  EXPECT_EQ(s.edit_style_rules_input()->text(), "#set text(size: 11pt)\n");
  s.edit_style_rules_input()->set_text(" \n ");
  w.click("paper-edit-save");
  EXPECT_EQ(w.paper().edit_style->error, i18n::Phrase::of("paper.err_need_body"));
  EXPECT_EQ(w.calls({"--json", "prefs", "add"}).size(), saves);

  // A refusal: while the save runs cancel does nothing; then the reason shows and the style stays.
  w.script(nlohmann::json::array({{{"match", {"--json", "prefs", "add"}},
                                   {"delay_until", w.gate.string()},
                                   {"stdout", {R"({"error":{"code":"prefs.bad_content","message":"refused here"}})"}},
                                   {"exit", 1}}}));
  s.edit_style_rules_input()->set_text("#set text(size: 12pt)");
  w.click("paper-edit-save");
  EXPECT_EQ(w.text("paper-edit-save"), i18n::tr("paper.new_saving"));
  w.click("paper-edit-close");
  ASSERT_TRUE(w.paper().edit_style);
  tsm_test::write_file(w.gate, "");
  ASSERT_TRUE(w.wait([&] { return !w.paper().edit_style->saving; }));
  ASSERT_TRUE(w.paper().edit_style->error);
  EXPECT_EQ(w.paper().edit_style->error->text(), "refused here");
  EXPECT_EQ(stored().rules, "#set text(size: 11pt)\n");

  // Saved: the same key replaced, named anew, and still the default layout.
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
  s.edit_style_name_input()->set_text(" Warm paper ");
  w.click("paper-edit-save");
  ASSERT_TRUE(w.wait([&] { return !w.paper().edit_style && stored().rules == "#set text(size: 12pt)"; }));
  EXPECT_EQ(stored().name, "Warm paper");
  const auto sent = w.calls({"--json", "prefs", "add"});
  EXPECT_EQ(sent.back()["args"], nlohmann::json({"--json", "prefs", "add", "--name=Warm paper", "--force", "--", "style", "warm"}));
  EXPECT_EQ(w.text("tmpl-pick"), "Warm paper \u25be");
  EXPECT_EQ(tessomar_workspace::pref_get("pdf_template"), std::optional<std::string>("warm"));

  // The preference grid's editor changes the same style, and the list follows it too.
  ASSERT_TRUE(w.wait([&] { return s.state().prefs.loaded; }));
  s.refresh_prefs();
  ASSERT_TRUE(w.wait([&] { return settings::prefs::find_item(s.state().prefs.kinds, "style", "warm") != nullptr &&
                                  settings::prefs::find_item(s.state().prefs.kinds, "style", "warm")->name == "Warm paper"; }));
  s.open_pref_edit("style", "warm");
  s.pref_content_input()->set_text("#set text(size: 13pt)");
  s.submit_pref_edit();
  ASSERT_TRUE(w.wait([&] { return stored().rules == "#set text(size: 13pt)"; }));
}

// Both style dialogs draw every field whole the first time they open; what the author types in the
// new-style dialog shows, and saving it makes the style through the companion and lists it.
TEST(Paper, TheStyleDialogsDrawTheirFieldsWholeAndSaveWhatIsTyped) {
  PaperWindow w;
  w.open_look();
  w.click("tmpl-pick");
  w.click("mi-New style");
  ASSERT_TRUE(w.shown("paper-new-save"));
  settings::Settings& s = w.app.settings();
  for (QWidget* part : {w.find("paper-new-title"), w.find("paper-new-blurb"), static_cast<QWidget*>(s.style_key_input()),
                        static_cast<QWidget*>(s.style_name_input()), static_cast<QWidget*>(s.style_rules_input()), w.find("paper-ai-style")}) {
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(tsm_desktop_test::drawn_whole(part), "") << part->objectName().toStdString();
  }
  for (TextInput* field : {s.style_key_input(), s.style_name_input()}) {
    EXPECT_EQ(tsm_desktop_test::drawn_full_height(field, 32), "") << field->objectName().toStdString();
  }
  const auto click_in = [&](TextInput* input) { QTest::mouseClick(input->editor_widget(), Qt::LeftButton); };
  click_in(s.style_key_input());
  QTest::keyClicks(s.style_key_input()->editor_widget(), "warm");
  // Chinese arrives from the input method as committed text.
  click_in(s.style_name_input());
  QInputMethodEvent chinese;
  chinese.setCommitString(QString::fromUtf8("\u6696\u8c03"));
  QApplication::sendEvent(s.style_name_input()->editor_widget(), &chinese);
  click_in(s.style_rules_input());
  QTest::keyClicks(s.style_rules_input()->editor_widget(), "#set text(size: 11pt)");
  w.pass();
  EXPECT_EQ(s.style_key_input()->text(), "warm");
  EXPECT_EQ(s.style_name_input()->text(), "\u6696\u8c03");
  EXPECT_EQ(s.style_rules_input()->text(), "#set text(size: 11pt)");
  w.click("paper-new-save");
  ASSERT_TRUE(w.wait([&] { return !w.paper().new_style && w.paper().style_list && *w.paper().style_list && w.paper().style_list->value().size() == 1; }));
  const auto added = w.calls({"--json", "prefs", "add"});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["args"], nlohmann::json({"--json", "prefs", "add", "--name=\u6696\u8c03", "--", "style", "warm"}));
  EXPECT_EQ(added[0]["stdin"], "#set text(size: 11pt)");
  EXPECT_EQ(w.paper().style_list->value()[0].slug, "warm");

  // The one-sentence dialog, reached from the new-style dialog.
  s.open_paper_new();
  w.pass();
  w.click("paper-ai-style");
  ASSERT_TRUE(w.shown("paper-ai-go"));
  for (QWidget* part : {w.find("paper-ai-title"), w.find("paper-ai-blurb"), static_cast<QWidget*>(s.ai_style_input()), w.find("paper-ai-base-book")}) {
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(tsm_desktop_test::drawn_whole(part), "") << part->objectName().toStdString();
  }
  EXPECT_EQ(tsm_desktop_test::drawn_full_height(s.ai_style_input(), 32), "");
}

TEST(Paper, ARefusedStyleKeepsTheDialogAndWhatWasTyped) {
  PaperWindow w;
  w.open_look();
  w.app.settings().open_paper_new();
  w.pass();
  w.type_style("leak", "Leak", "#read(\"/etc/passwd\")\n");
  // The save is clicked, drawn and cancelled with no turn of the event loop between, so the
  // companion's answer cannot have come in: cancel does nothing while saving.
  ASSERT_TRUE(w.wait([&] { return w.visible("paper-new-save"); }));
  w.press("paper-new-save");
  EXPECT_EQ(w.find<QLabel>("paper-new-save")->text().toStdString(), i18n::tr("paper.new_saving"));
  w.press("paper-new-close");
  ASSERT_TRUE(w.paper().new_style);
  ASSERT_TRUE(w.wait([&] { return !w.paper().new_style->saving; }));
  ASSERT_TRUE(w.paper().new_style->error);
  EXPECT_FALSE(w.paper().new_style->error->empty());
  EXPECT_TRUE(w.paper().style_list && *w.paper().style_list && w.paper().style_list->value().empty());

  // Leaving the page hides the dialog; coming back shows it as it was.
  w.app.shell().navigate(Screen::home);
  w.pass();
  EXPECT_FALSE(w.shown("paper-new-save"));
  w.open_look();
  EXPECT_TRUE(w.shown("paper-new-save"));
  EXPECT_TRUE(w.paper().new_style->error);
  // While it is open another opening is refused; closed and opened again it keeps the texts.
  w.app.settings().open_paper_new();
  EXPECT_EQ(w.app.toast().text, std::string(i18n::tr("paper.busy_modal")));
  w.click("paper-new-close");
  EXPECT_FALSE(w.paper().new_style);
  w.app.settings().open_paper_new();
  w.pass();
  EXPECT_FALSE(w.paper().new_style->error);
  EXPECT_EQ(w.app.settings().style_key_input()->text(), "leak");
  EXPECT_EQ(w.app.settings().style_rules_input()->text(), "#read(\"/etc/passwd\")\n");
}

TEST(Paper, TheOneSentenceStyleKeepsTheLayoutWhenTheAiFailsToAndSaysSo) {
  PaperWindow w;
  w.script(nlohmann::json::array({{{"match", {"--json", "prefs", "ai"}},
                                   {"delay_until", w.gate.string()},
                                   {"stdout", {R"({"slug":"ai-1a2b3c4d","name":"AI·warm","fallback":true})"}}}})
               .dump());
  w.open_look();
  // From the new-style dialog, which closes on the way.
  w.app.settings().open_paper_new();
  w.pass();
  w.click("paper-ai-style");
  EXPECT_FALSE(w.paper().new_style);
  ASSERT_TRUE(w.shown("paper-ai-go"));
  w.click("paper-ai-go");
  ASSERT_TRUE(w.paper().ai_style->error);
  EXPECT_EQ(w.paper().ai_style->error->shown(), i18n::Phrase::of("paper.ai_need_prompt"));

  // A chosen base chip clicked again is cleared.
  w.app.settings().ai_style_input()->set_text("  --based-on essay ");
  w.click("paper-ai-base-book");
  EXPECT_EQ(w.paper().ai_style->base, std::optional<std::string>("book"));
  w.click("paper-ai-base-book");
  EXPECT_FALSE(w.paper().ai_style->base);
  w.click("paper-ai-base-manuscript");
  w.click("paper-ai-go");
  ASSERT_TRUE(w.paper().ai_style->running);
  EXPECT_EQ(w.find<QLabel>("paper-ai-go")->text().toStdString(), i18n::tr("paper.ai_running"));
  EXPECT_FALSE(w.shown("paper-ai-close"));
  // Escape and the chips do nothing while it runs.
  QTest::keyClick(&w.window, Qt::Key_Escape);
  w.click("paper-ai-base-book");
  EXPECT_TRUE(w.paper().ai_style && w.paper().ai_style->base == std::optional<std::string>("manuscript"));

  tsm_test::write_file(w.gate, "");
  ASSERT_TRUE(w.wait([&] { return !w.paper().ai_style; }));
  EXPECT_EQ(w.app.toast().text, std::string(i18n::tr("paper.ai_fallback")));
  const auto asked = w.calls({"--json", "prefs", "ai"});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["args"], nlohmann::json({"--json", "prefs", "ai", "--based-on", "manuscript", "--", "--based-on essay"}));
  // The new style is not made the default layout.
  EXPECT_EQ(w.app.exports().preview().book_template, "essay");

  // Opened again: the sentence kept, no base, no error; Escape closes it.
  w.app.settings().open_paper_ai_style();
  w.pass();
  EXPECT_EQ(w.app.settings().ai_style_input()->text(), "  --based-on essay ");
  EXPECT_FALSE(w.paper().ai_style->base);
  QTest::keyClick(&w.window, Qt::Key_Escape);
  w.pass();
  EXPECT_FALSE(w.paper().ai_style);
}

// What the author reads when the generation fails: the companion's message, then where the text
// went and what the run cost when the failure tells; the dialog keeps the sentence for another try.
TEST(Paper, AFailedGenerationSaysWhyWhereTheTextWentAndWhatItCost) {
  PaperWindow w;
  w.open_look();
  w.app.settings().open_paper_ai_style();
  w.app.settings().ai_style_input()->set_text("warm and quiet");
  w.pass();
  const std::string sent = i18n::trf("ai.sent_to", {{"svc", "local"}});
  const std::string billed = i18n::trf("ai.run_billed", {{"n", "1,234"}});
  const std::string refused = R"({"error":{"code":"ai.failed","message":"no rules came back"})";
  const struct {
    const char* name;
    nlohmann::json answer;
    std::string shown;
  } cases[] = {
      {"no answer at all", {{"stderr", "the engine is not running\n"}, {"exit", 2}}, "the engine is not running"},
      {"refused, nothing sent", {{"stdout", {refused + "}"}}, {"exit", 1}}, "no rules came back"},
      {"sent and billed",
       {{"stdout", {refused + R"(,"services":["local"],"quota":{"billedTokens":1234}})"}}, {"exit", 1}},
       "no rules came back\n" + sent + " \u00b7 " + billed},
      {"sent, cost unknown", {{"stdout", {refused + R"(,"service":"local"})"}}, {"exit", 1}}, "no rules came back\n" + sent},
  };
  for (const auto& c : cases) {
    nlohmann::json entry = c.answer;
    entry["match"] = {"--json", "prefs", "ai"};
    w.script(nlohmann::json::array({entry}).dump());
    w.click("paper-ai-go");
    ASSERT_TRUE(w.wait([&] { return w.paper().ai_style && !w.paper().ai_style->running; })) << c.name;
    ASSERT_TRUE(w.paper().ai_style->error) << c.name;
    EXPECT_EQ(w.app.settings().ai_failure_text(*w.paper().ai_style->error), c.shown) << c.name;
    EXPECT_EQ(w.app.settings().ai_style_input()->text(), "warm and quiet") << c.name;
  }
}

TEST(Paper, TheFontPackInstallsWithProgressOneDownloadAtATime) {
  PaperWindow w;
  w.put_source("truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf", "kai regular");
  w.put_source("truetype/lxgw-wenkai/LXGWWenKai-Bold.ttf", "kai bold");
  w.put_source("opentype/noto/NotoSerifCJK-Regular.ttc", "serif regular");
  w.put_source("opentype/noto/NotoSerifCJK-Bold.ttc", "serif bold");
  w.script(nlohmann::json::array({{{"match", {"--json", "font", "download"}},
                                   {"delay_until", w.gate.string()},
                                   {"stdout", {R"({"installed":[],"already":[]})"}}}})
               .dump());
  w.open_look();
  EXPECT_EQ(w.text("font-pack-get"), "Get them all");
  EXPECT_TRUE(w.shown("font-pack-why"));

  // The download runs; the count grows as fonts land; a second start is ignored.
  w.click("font-pack-get");
  ASSERT_TRUE(w.shown("font-pack-doing"));
  EXPECT_FALSE(w.find("font-pack-doing")->isEnabled());
  EXPECT_EQ(w.text("font-pack-doing"), "Downloading 0/3\u2026");
  w.app.settings().download_all_paper_fonts(false);
  const fs::path fonts = exporter::fonts_dir();
  fs::create_directories(fonts);
  tsm_test::write_file(fonts / "LXGWWenKai-Regular.ttf", "kai regular");
  tsm_test::write_file(fonts / "LXGWWenKai-Bold.ttf", "kai bold");
  ASSERT_TRUE(w.wait([&] { return w.text("font-pack-doing") == "Downloading 1/3\u2026"; })) << w.text("font-pack-doing");
  tsm_test::write_file(w.gate, "");
  ASSERT_TRUE(w.wait([&] { return !w.paper().font_downloading && w.shown("font-pack-get"); }));
  EXPECT_EQ(w.calls({"--json", "font", "download"}).size(), 1u);
  EXPECT_EQ(w.text("font-pack-get"), "Get the missing 2");

  w.standin.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
  w.put_source("opentype/noto/NotoSansCJK-Regular.ttc", "sans regular");
  w.put_source("opentype/noto/NotoSansCJK-Bold.ttc", "sans bold");
  w.click("font-pack-get");
  ASSERT_TRUE(w.wait([&] { return w.shown("font-pack-redo"); }));
  EXPECT_EQ(w.text("font-pack-state"), i18n::tr("paper.pack_done"));
  EXPECT_EQ(w.text("font-pack-names"), "\u971e\u9e5c\u6587\u6977 \u00b7 \u601d\u6e90\u5b8b\u4f53 \u00b7 \u601d\u6e90\u9ed1\u4f53");
  w.click("font-pack-redo");
  ASSERT_TRUE(w.wait([&] { return !w.paper().font_downloading && w.shown("font-pack-redo"); }));
  const auto downloads = w.calls({"--json", "font", "download"});
  EXPECT_EQ(downloads.back()["args"], nlohmann::json({"--json", "font", "download", "--all", "--force"}));
  EXPECT_EQ(downloads[0]["args"], nlohmann::json({"--json", "font", "download", "--all"}));
}

// A font that cannot be put in place ends the download: the fonts copied whole stay, no partial
// copy is left, the font is not listed as installed, and the author reads which font failed.
TEST(Paper, AFontThatCannotBePutInPlaceLeavesOnlyWholeFilesAndSaysWhich) {
  PaperWindow w;
  for (const char* rel : {"truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf", "truetype/lxgw-wenkai/LXGWWenKai-Bold.ttf",
                          "opentype/noto/NotoSerifCJK-Regular.ttc", "opentype/noto/NotoSerifCJK-Bold.ttc",
                          "opentype/noto/NotoSansCJK-Regular.ttc", "opentype/noto/NotoSansCJK-Bold.ttc"}) {
    w.put_source(rel, rel);
  }
  // The bold face's place is taken by a folder.
  const fs::path fonts = exporter::fonts_dir();
  fs::create_directories(fonts / "LXGWWenKai-Bold.ttf" / "taken");
  w.open_look();
  w.click("font-pack-get");
  ASSERT_TRUE(w.wait([&] { return !w.paper().font_downloading && w.shown("font-pack-get"); }));
  const std::string told = w.app.toast().text.value_or("");
  const std::string prefix = i18n::trf("paper.font_dl_failed", {{"e", ""}});
  EXPECT_EQ(told.rfind(prefix, 0), 0u) << told;
  EXPECT_NE(told.find("\u971e\u9e5c\u6587\u6977"), std::string::npos) << told;
  EXPECT_TRUE(w.app.toast().is_error);
  EXPECT_EQ(w.text("font-pack-get"), i18n::tr("paper.pack_get"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(fonts)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".download.lock", "LXGWWenKai-Bold.ttf", "LXGWWenKai-Regular.ttf"}));
  EXPECT_EQ(tessomar_common::read_whole(fonts / "LXGWWenKai-Regular.ttf").value(), "truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf");

  // With the place free again the next download completes the pack.
  fs::remove_all(fonts / "LXGWWenKai-Bold.ttf");
  w.click("font-pack-get");
  ASSERT_TRUE(w.wait([&] { return w.shown("font-pack-redo"); }));
}

TEST(Paper, AnAccountChangeStopsTheFontDownloadAndForgetsTheLists) {
  PaperWindow w;
  w.script(nlohmann::json::array({{{"match", {"--json", "font", "download"}}, {"hang", true}}}).dump());
  w.open_look();
  w.click("font-pack-get");
  ASSERT_TRUE(w.paper().font_downloading);
  w.app.settings().open_paper_new();
  w.app.settings().ask_paper_delete("warm");
  w.account_changes();
  // At once: the row waits for a new list, the dialog and the deletion are gone.
  EXPECT_EQ(w.text("font-pack-state"), i18n::tr("paper.loading"));
  EXPECT_FALSE(w.paper().font_downloading || w.paper().new_style || w.paper().pending_delete);
  // The hanging companion is stopped, and its end shows nothing.
  ASSERT_TRUE(w.wait([&] { return !w.paper().font_child_alive; }));
  EXPECT_FALSE(w.app.toast().text);
  EXPECT_FALSE(w.paper().font_list);
  // A new download can start.
  w.app.shell().navigate(Screen::home);
  w.open_look();
  w.click("font-pack-get");
  EXPECT_TRUE(w.paper().font_downloading);
  w.account_changes();
  ASSERT_TRUE(w.wait([&] { return !w.paper().font_child_alive; }));
}

}  // namespace
