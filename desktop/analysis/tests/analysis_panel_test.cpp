// The statistics panel in the window: opening on a writing card only, the figures worked out off
// the UI thread from one snapshot of the editor's text, answers that come too late, the report of
// the metadiscourse tab, every way the panel closes, and what its view shows.

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/cards/cards.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/components/tooltip.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/escape.h"
#include "desktop/save/save.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {
namespace {

// The figures stand in for the real ones: the character count is the snapshot's length in bytes,
// so a test can tell which text they came from.
struct AnalysisPanelTest : StudioTest {
  std::mutex mutex;
  int stats_runs = 0;
  std::vector<std::string> report_texts;
  // A worker that meets `held_text` waits until the test lets it go.
  std::string held_text;
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  bool released = false;

  void SetUp() override {
    // Saves happen where a test calls them, never on the debounce clock; a toast stays until the
    // next one, however long the background work the test waits for takes.
    app.save().autosave_timer = [](int, std::function<void()>) {};
    app.set_toast_timer([](int, std::function<void()>) {});
    open_and_wait(make_book("\u4e66").string());
    analysis::Analysis& a = app.analysis();
    a.compute_stats = [this](std::string_view text) {
      {
        std::lock_guard lock(mutex);
        stats_runs += 1;
      }
      if (!held_text.empty() && text == held_text) held.wait();
      StatsState s;
      s.entirety.chars = text.size();
      s.words.labial = 1;
      return s;
    };
    a.compute_report = [this](std::string_view text) {
      std::lock_guard lock(mutex);
      report_texts.emplace_back(text);
      Report r;
      r.entries.push_back({});
      r.entries[0].word = "\u7136\u800c";
      r.entries[0].senses = {{"\u8bed\u7bc7\u5143\u8bdd\u8bed", "\u8fc7\u6e21", "\u8f6c\u6298"}};
      r.annotations.resize(2);
      r.annotations[0].word = r.annotations[1].word = "\u7136\u800c";
      r.summary.discourse = 2;
      return r;
    };
  }

  void TearDown() override {
    if (!released) release.set_value();
    tsm_desktop_test::finish_background_work();
  }

  void let_go() {
    released = true;
    release.set_value();
  }

  void write(std::string_view title) {
    ASSERT_TRUE(app.studio().select(id(title)));
    app.frame().set_mode(StudioMode::body);
    pass();
  }

  // Text typed into the editor, not yet saved.
  void type(const std::string& text) {
    app.editor()->set_text(text);
    app.save().on_editor_changed();
  }

  void settle() {
    tsm_desktop_test::finish_background_work();
    pass();
  }

  std::uint64_t shown_chars() const {
    const auto& stats = app.analysis().state().stats;
    return stats ? stats->entirety.chars : 0;
  }

  int reports() {
    std::lock_guard lock(mutex);
    return static_cast<int>(report_texts.size());
  }

  bool shown(const char* id) {
    QWidget* w = find(id);
    return w != nullptr && w->isVisible();
  }
};

TEST_F(AnalysisPanelTest, OpensOnlyOnAWritingCard) {
  const struct {
    const char* name;
    std::function<void(AnalysisPanelTest&)> select;
    bool opens;
  } cases[] = {
      {"no card", [](AnalysisPanelTest& t) { tsm_desktop_test::state_of(t.app.cards()).selected_id.reset(); }, false},
      {"folder", [](AnalysisPanelTest& t) { ASSERT_TRUE(t.app.studio().select(t.id("\u5377\u4e00"))); }, false},
      {"writing card", [](AnalysisPanelTest& t) { t.write("\u7532"); }, true},
  };
  for (const auto& c : cases) {
    tsm_desktop_test::toast_of(app).text.reset();
    c.select(*this);
    EXPECT_EQ(app.analysis().command_disabled_reason().has_value(), !c.opens) << c.name;
    app.analysis().toggle();
    settle();
    EXPECT_EQ(app.analysis().state().open, c.opens) << c.name;
    EXPECT_EQ(shown("analysis-panel"), c.opens) << c.name;
    EXPECT_EQ(app.toast().text.value_or(""), c.opens ? "" : std::string(i18n::tr("toast.analysis_need_card"))) << c.name;
  }
  EXPECT_EQ(shown_chars(), std::string("\u7532\u7684\u6b63\u6587\n").size());
  EXPECT_TRUE(shown("an-tab-0"));
  // The palette's command on an open panel works the figures out again and keeps it open.
  app.analysis().run_command();
  settle();
  EXPECT_TRUE(app.analysis().state().open);
  EXPECT_EQ(stats_runs, 2);
  app.analysis().toggle();
  EXPECT_FALSE(app.analysis().state().open);
}

TEST_F(AnalysisPanelTest, WhileComputingShowsALineAndDropsAnswersThatCameTooLate) {
  write("\u7532");
  held_text = app.editor()->text();
  app.analysis().toggle();
  pass();
  // Nothing worked out yet: the computing line, not the hint, and no tab strip.
  EXPECT_TRUE(app.analysis().state().computing);
  EXPECT_TRUE(shown("an-computing"));
  EXPECT_FALSE(shown("an-empty-hint"));
  EXPECT_FALSE(shown("an-tabs"));

  // A save of a newer text refreshes; its figures land while the first worker still waits.
  type("\u7532\u7684\u65b0\u6b63\u6587\u66f4\u957f\n");
  ASSERT_EQ(app.save().autosave(), SaveOutcome::written);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.analysis().state().computing; }, 20000));
  pass();
  const std::uint64_t newer = std::string("\u7532\u7684\u65b0\u6b63\u6587\u66f4\u957f\n").size();
  EXPECT_EQ(shown_chars(), newer);
  let_go();
  settle();
  EXPECT_EQ(shown_chars(), newer);

  // Another refresh of the same card keeps the figures shown until its own land.
  std::promise<void> second;
  held = second.get_future().share();
  held_text = "\u7532\u7532\n";
  type(held_text);
  ASSERT_EQ(app.save().autosave(), SaveOutcome::written);
  pass();
  EXPECT_TRUE(app.analysis().state().computing);
  EXPECT_EQ(shown_chars(), newer);
  EXPECT_TRUE(shown("an-tabs"));
  // The selection moves on before the answer lands: it belongs to another card and is dropped.
  write("\u4e59");
  second.set_value();
  settle();
  EXPECT_EQ(app.analysis().state().card_id, id("\u4e59"));
  EXPECT_EQ(shown_chars(), std::string("\u4e59\u7684\u6b63\u6587\n").size());
}

TEST_F(AnalysisPanelTest, TheReportComesFromTheFiguresTextOncePerRefresh) {
  write("\u7532");
  const std::string saved = app.editor()->text();
  app.analysis().toggle();
  settle();
  EXPECT_EQ(reports(), 0);  // only while its tab shows
  // Typing reaches the panel only through a save: the report is of the text the figures are of.
  type("\u8fd8\u6ca1\u5b58\u7684\u5b57\n");
  QTest::mouseClick(find("an-tab-4"), Qt::LeftButton);
  settle();
  ASSERT_EQ(reports(), 1);
  EXPECT_EQ(report_texts[0], saved);
  EXPECT_TRUE(shown("an-chip-0"));
  // Other tabs and back: the cached report.
  QTest::mouseClick(find("an-tab-1"), Qt::LeftButton);
  settle();
  QTest::mouseClick(find("an-tab-4"), Qt::LeftButton);
  settle();
  EXPECT_EQ(reports(), 1);
  // A save with the tab showing works out both again, from the saved text.
  ASSERT_EQ(app.save().autosave(), SaveOutcome::written);
  settle();
  ASSERT_EQ(reports(), 2);
  EXPECT_EQ(report_texts[1], "\u8fd8\u6ca1\u5b58\u7684\u5b57\n");
  // With another tab showing a save drops the report and works out none.
  app.analysis().choose_tab(AnalysisTab::word);
  type("\u53c8\u6539\n");
  ASSERT_EQ(app.save().autosave(), SaveOutcome::written);
  settle();
  EXPECT_EQ(reports(), 2);
  EXPECT_FALSE(app.analysis().state().meta_report.has_value());
}

// The panel is read beside the text: clicking it leaves the keyboard in the editor, so nothing
// is saved (and worked out again) behind the author's back and typing goes on in the text.
TEST_F(AnalysisPanelTest, ClicksOnThePanelLeaveTheKeyboardInTheText) {
  write("\u7532");
  app.analysis().toggle();
  settle();
  QWidget* editor = app.editor()->editor_widget();
  for (const char* id : {"an-tab-1", "an-header", "analysis-body", "an-tab-4"}) {
    editor->setFocus(Qt::MouseFocusReason);
    type("\u7532\u7684\u6b63\u6587 typed\n");
    QTest::mouseClick(find(id), Qt::LeftButton);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), editor) << id;
    EXPECT_EQ(app.save().state().save_state, SaveState::unsaved) << id;
  }
  EXPECT_EQ(stats_runs, 1);
}

TEST_F(AnalysisPanelTest, EveryCloseDropsTheFiguresAndKeepsTheTab) {
  const struct {
    const char* name;
    std::function<void(AnalysisPanelTest&)> close;
  } cases[] = {
      {"toggle", [](AnalysisPanelTest& t) { t.app.analysis().toggle(); }},
      {"close button", [](AnalysisPanelTest& t) { QTest::mouseClick(t.find("an-close"), Qt::LeftButton); }},
      {"escape", [](AnalysisPanelTest& t) { EXPECT_TRUE(close_topmost(t.app)); }},
      {"focus mode", [](AnalysisPanelTest& t) { t.app.studio().enter_focus(); }},
      {"reference card", [](AnalysisPanelTest& t) { t.app.studio().open_ref_card(t.id("\u4e59")); }},
      {"another screen", [](AnalysisPanelTest& t) { t.app.shell().navigate(Screen::home); }},
      {"another project", [](AnalysisPanelTest& t) { t.open_and_wait(t.make_book("\u53e6").string()); }},
      {"scrim", [](AnalysisPanelTest& t) { QTest::mouseClick(t.find("ana-scrim"), Qt::LeftButton); }},
  };
  for (const auto& c : cases) {
    if (app.frame().state().focus_mode) app.frame().exit_focus();
    if (app.shell().state().screen != Screen::studio) app.shell().navigate(Screen::studio);
    write("\u7532");
    app.analysis().toggle();
    settle();
    app.analysis().choose_tab(AnalysisTab::syntax);
    settle();
    ASSERT_TRUE(app.analysis().state().stats.has_value()) << c.name;
    c.close(*this);
    settle();
    const AnalysisState& s = app.analysis().state();
    EXPECT_FALSE(s.open) << c.name;
    EXPECT_FALSE(s.stats.has_value()) << c.name;
    EXPECT_FALSE(s.meta_report.has_value()) << c.name;
    EXPECT_EQ(s.tab, AnalysisTab::syntax) << c.name;
    EXPECT_FALSE(shown("analysis-panel")) << c.name;
    tsm_desktop_test::state_of(app.analysis()).tab = AnalysisTab::entirety;
  }
}

TEST_F(AnalysisPanelTest, OpeningTakesThePlaceOfTheOtherSidePanels) {
  write("\u7532");
  app.studio().open_ref_card(id("\u4e59"));
  tsm_desktop_test::state_of(app.ai()).panel_open = true;
  app.analysis().toggle();
  settle();
  EXPECT_FALSE(app.studio().state().ref_card_id.has_value());
  EXPECT_FALSE(app.ai().state().panel_open);
  // Docked beside the writing area when the window has room, floating over a scrim otherwise.
  window.resize(1600, 820);
  settle();
  EXPECT_FALSE(shown("ana-scrim"));
  EXPECT_EQ(find("analysis-panel")->geometry(), find("studio-right-panel")->geometry());
  window.resize(1240, 820);
  settle();
  EXPECT_TRUE(shown("ana-scrim"));
  EXPECT_EQ(find("analysis-panel")->geometry().right(), find("studio-frame")->width() - 1);
}

TEST_F(AnalysisPanelTest, TheViewDrawsTabsSectionsAndChipsInEitherLanguage) {
  write("\u7532");
  app.analysis().toggle();
  settle();
  EXPECT_EQ(find<QLabel>("an-card-name")->text(), QString::fromUtf8("\u300a\u7532\u300b"));
  app.analysis().choose_tab(AnalysisTab::word);
  settle();
  EXPECT_TRUE(shown("an-help-\u5b57\u97f3"));
  EXPECT_EQ(ui::tooltip_text_of(find("an-help-\u5b57\u97f3")), ui::trq("analysis.help_pron"));
  i18n::EN = true;
  pass();
  EXPECT_TRUE(shown("an-help-Sound"));
  EXPECT_FALSE(find("an-help-\u5b57\u97f3"));
  // Markers and their categories stay as the dictionary writes them.
  app.analysis().choose_tab(AnalysisTab::meta);
  settle();
  QWidget* chip = find("an-chip-0");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->findChild<QLabel*>()->text(), QString::fromUtf8("\u7136\u800c"));
  EXPECT_EQ(ui::tooltip_text_of(chip), QString::fromUtf8("\u8f6c\u6298"));
  EXPECT_EQ(chip->cursor().shape(), Qt::PointingHandCursor);
  i18n::EN = false;
  // Without a writing card the refresh leaves the hint and no tabs; the name line stays.
  ASSERT_TRUE(app.studio().select(id("\u5377\u4e00")));
  settle();
  EXPECT_TRUE(app.analysis().state().open);
  EXPECT_TRUE(shown("an-empty-hint"));
  EXPECT_FALSE(shown("an-tabs"));
  EXPECT_TRUE(shown("an-card-name"));
}

}  // namespace
}  // namespace tsm_studio_test
