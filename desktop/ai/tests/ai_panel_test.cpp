// The AI panel against the stand-in companion: each tab's run and its result in the panel, the tab
// tab slots and the one-run gate, the confirmations, failed and refused runs, the run record, a result
// kept across a card switch, and answers dropped after the account, the project or a stop.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

#include "common/tests/support.h"
#include "desktop/ai/ai.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"

namespace tsm_studio_test {
namespace {

using ai::AiTab;

// A companion call that waits until the test lets it answer, and notes whether it was told to stop.
struct HeldCall {
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  bool cancelled_seen = false;
  std::optional<jobs::JobResult<jobs::Value>> answer;

  void release(jobs::JobResult<jobs::Value> a = jobs::JobResult<jobs::Value>::failed(
                   jobs::JobFailure::of(jobs::FailureKind::timed_out, "killed"))) {
    std::lock_guard lock(mutex);
    answer.emplace(std::move(a));
    released = true;
    cv.notify_all();
  }
};

jobs::Value value(std::string_view text) {
  auto parsed = tessomar_common::strict_json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(*parsed) : jobs::Value{};
}

struct AiWindow : StudioTest {
  tsm_test::EnvScope standin{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt}, {"TESSOMAR_STANDIN_LOG", std::nullopt}};
  fs::path root;

  AiWindow() {
    app.toast_timer = [](int, std::function<void()>) {};
    root = make_book("\u4e66");
    open_and_wait(root.string());
    writing("\u7532", "\u4ed6\u4ed6\u8bf4,\u6211\u4eec\u8d70\u5427\u3002\n");  // 他他说,我们走吧。
  }
  ~AiWindow() override { tsm_desktop_test::finish_background_work(); }
  void TestBody() override {}

  const AiState& ai() { return app.ai().state(); }
  const AiPanelState& shown() { return *ai().current; }
  // `title` in the editor holding `text`.
  void writing(std::string_view title, const std::string& text) {
    ASSERT_TRUE(app.studio().select(id(title)));
    app.studio().set_mode(StudioMode::body);
    app.inputs.editor->replace_all_as_one_edit(text);
    pass();
  }
  void click(const char* element) {
    QWidget* w = find(element);
    ASSERT_TRUE(w != nullptr && w->isVisible()) << element;
    QTest::mouseClick(w, Qt::LeftButton);
    pass();
  }
  bool wait(const std::function<bool()>& done) {
    const bool ok = QTest::qWaitFor(done, 60000);
    pass();
    return ok;
  }
  bool idle() { return ai().retiring.empty() && !shown().running; }
  QString label(const char* element) {
    auto* l = find<QLabel>(element);
    return l != nullptr && l->isVisible() ? l->text() : QString();
  }
  bool visible(const char* element) {
    QWidget* w = find(element);
    return w != nullptr && w->isVisible();
  }
  // The companion's calls are held by `held` instead of made.
  void hold(const std::shared_ptr<HeldCall>& held) {
    app.ai().call_companion = [held](const jobs::Args&, const std::string&, const SharedFlag& cancel) {
      std::unique_lock lock(held->mutex);
      held->cv.wait(lock, [&] { return held->released; });
      held->cancelled_seen = cancel->load();
      return std::move(*held->answer);
    };
  }
  void script(const nlohmann::json& entries) {
    const fs::path file = env.tmp / "script.json";
    tsm_test::write_file(file, entries.dump());
    standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  }
};

TEST(AiPanel, EachTabRunsOnTheCardAndShowsItsResult) {
  AiWindow w;
  const fs::path log = w.env.tmp / "calls.log";
  w.standin.set("TESSOMAR_STANDIN_LOG", log.string());
  w.click("aid-ai");
  ASSERT_TRUE(w.ai().panel_open);
  EXPECT_EQ(w.shown().tab, AiTab::check);
  EXPECT_EQ(w.label("ai-intro"), ui::trq("ai.intro_check"));

  // The check: the local checker finds the half-width comma among full-width punctuation, in code
  // points of the body; each finding becomes a row of the list.
  w.click("ai-run");
  ASSERT_TRUE(w.wait([&] { return w.idle(); }));
  ASSERT_FALSE(w.shown().error) << *w.shown().error;
  const auto* found = std::get_if<ai::Suggestions>(&*w.shown().result);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->spans.size(), 1u);
  EXPECT_EQ(found->spans[0].original, ",");
  EXPECT_EQ(found->spans[0].start, 3u);
  EXPECT_EQ(found->spans[0].advice, "\uff0c");
  EXPECT_TRUE(w.visible("ai-suggestions") && w.visible("ai-suggestion-0"));
  EXPECT_EQ(w.label("ai-result-target"), QString::fromUtf8("\u300a\u7532\u300b"));
  EXPECT_TRUE(w.visible("ai-run-again") && !w.visible("ai-run"));
  const std::string body = w.app.inputs.editor->text();
  const nlohmann::json first = nlohmann::json::parse(tsm_test::read_file(log).substr(0, tsm_test::read_file(log).find('\n')));
  EXPECT_EQ(first["args"], nlohmann::json({"--json", "--project", w.root.string(), "ai", "check", "--card", w.id("\u7532")}));
  EXPECT_EQ(first["stdin"], body);

  // Polish, analysis and typesetting answer offline; each lands in its own tab.
  const struct {
    AiTab tab;
    const char* tab_id;
    const char* shows;
  } others[] = {
      {AiTab::coach, "ai-tab-coach", "ai-run-again"},
      {AiTab::analyze, "ai-tab-analyze", "ai-style-summary"},
      {AiTab::typeset, "ai-tab-typeset", "ai-typeset-done"},
  };
  for (const auto& o : others) {
    w.click(o.tab_id);
    EXPECT_EQ(w.shown().tab, o.tab);
    EXPECT_EQ(w.visible("typeset_hint_input"), o.tab == AiTab::typeset) << o.tab_id;
    w.click("ai-run");
    ASSERT_TRUE(w.wait([&] { return w.idle(); })) << o.tab_id;
    EXPECT_FALSE(w.shown().error) << o.tab_id << ": " << w.shown().error.value_or("");
    EXPECT_TRUE(w.shown().result) << o.tab_id;
    EXPECT_TRUE(w.visible(o.shows)) << o.tab_id;
  }
  // The Typst source shows on demand and hides again.
  w.click("ai-typst-toggle");
  EXPECT_TRUE(w.visible("ai-typst-source"));
  w.click("ai-typst-toggle");
  EXPECT_FALSE(w.visible("ai-typst-source"));

  // Every tab kept its result; the check tab comes back with its rows.
  w.click("ai-tab-check");
  EXPECT_TRUE(std::holds_alternative<ai::Suggestions>(*w.shown().result));
  EXPECT_TRUE(w.visible("ai-suggestion-0"));
  for (const auto& slot : w.ai().tab_slots) {
    if (slot) {
      EXPECT_TRUE(slot->result);
    }
  }
  // Closing keeps everything; opening again shows the same tab.
  w.click("ai-close");
  EXPECT_FALSE(w.visible("ai-panel"));
  w.click("aid-ai");
  EXPECT_EQ(w.shown().tab, AiTab::check);
  EXPECT_TRUE(w.shown().result);
}

TEST(AiPanel, OneRunAtATimeAndItsAnswerFindsItsTab) {
  AiWindow w;
  auto held = std::make_shared<HeldCall>();
  w.hold(held);
  w.app.ai().open_panel();
  w.pass();
  w.click("ai-run");
  EXPECT_TRUE(w.shown().running);
  EXPECT_EQ(w.label("ai-stop-hint"), ui::trq("ai.short_stop_hint"));
  EXPECT_TRUE(w.visible("ai-running"));
  // Another tab shows why it cannot run, and leads back.
  w.click("ai-tab-coach");
  EXPECT_FALSE(w.visible("ai-run"));
  EXPECT_TRUE(w.visible("ai-other-running"));
  const std::uint64_t counter = w.ai().run_counter;
  w.app.ai().run();
  EXPECT_EQ(w.ai().run_counter, counter);
  // The answer completes into the check tab's slot.
  held->release(value(R"({"data":{"spans":[{"start":0,"end":1,"advice":"x"}]},"service":"local:m",)"
                      R"("quota":{"billedTokens":1234}})"));
  ASSERT_TRUE(w.wait([&] { return w.ai().retiring.empty(); }));
  EXPECT_EQ(w.shown().tab, AiTab::coach);
  EXPECT_FALSE(w.shown().result);
  EXPECT_TRUE(w.visible("ai-run"));
  ASSERT_TRUE(w.ai().tab_slots[0] && w.ai().tab_slots[0]->result);
  i18n::EN = true;
  w.click("ai-tab-check");
  EXPECT_EQ(w.find<QLabel>("ai-footer")->text(), "Sent to local:m \u00b7 1,234 tokens this run");
  i18n::EN = false;
}

TEST(AiPanel, StopEndsTheRunAndDropsItsAnswer) {
  AiWindow w;
  const auto real_call = w.app.ai().call_companion;
  auto held = std::make_shared<HeldCall>();
  w.hold(held);
  w.app.ai().open_panel();
  w.pass();
  w.click("ai-run");
  ASSERT_TRUE(w.shown().running);
  w.click("ai-stop-waiting");
  EXPECT_EQ(w.label("ai-stop-hint"), ui::trq("ai.stop_waiting_note"));
  EXPECT_FALSE(w.find<QPushButton>("ai-stop-waiting")->isEnabled());
  EXPECT_FALSE(w.visible("ai-running"));
  EXPECT_FALSE(w.visible("ai-run"));
  // The call was told to stop; a result it brings anyway is dropped.
  held->release(value(R"({"data":{"spans":[]}})"));
  ASSERT_TRUE(w.wait([&] { return w.idle(); }));
  EXPECT_TRUE(held->cancelled_seen);
  EXPECT_EQ(w.shown().error, std::string(i18n::tr("ai.stopped_done")));
  EXPECT_FALSE(w.shown().result);
  EXPECT_TRUE(w.visible("ai-run"));

  // A companion that hangs is killed and reaped at the stop: the window need not wait out its
  // time limit before the next run.
  w.app.ai().call_companion = real_call;
  w.script({{{"match", {"--json", "--project", w.root.string(), "ai"}}, {"hang", true}}});
  w.click("ai-run");
  ASSERT_TRUE(w.shown().running);
  w.click("ai-stop-waiting");
  ASSERT_TRUE(w.wait([&] { return w.idle(); }));
  EXPECT_EQ(w.shown().error, std::string(i18n::tr("ai.stopped_done")));
  EXPECT_TRUE(w.app.ai().gate_open());
}

TEST(AiPanel, AnswersAfterTheAccountOrProjectChangedAreDropped) {
  const std::function<void(AiWindow&)> changes[] = {
      [](AiWindow& w) { w.app.ai().account_changed(); },
      [](AiWindow& w) { w.app.tell(&Feature::reset_for_project); },
  };
  for (const auto& change : changes) {
    AiWindow w;
    auto held = std::make_shared<HeldCall>();
    w.hold(held);
    w.app.ai().open_panel();
    w.app.ai().run();
    change(w);
    EXPECT_FALSE(w.ai().current);
    EXPECT_FALSE(w.ai().panel_open);
    EXPECT_FALSE(w.app.ai().gate_open());
    // The run under way is stopped; its answer only leaves the retiring set.
    held->release(value(R"({"data":{"spans":[]}})"));
    ASSERT_TRUE(w.wait([&] { return w.ai().retiring.empty(); }));
    EXPECT_TRUE(held->cancelled_seen);
    EXPECT_FALSE(w.ai().current);
    w.app.ai().open_panel();
    w.pass();
    EXPECT_TRUE(w.visible("ai-run"));
  }
}

TEST(AiPanel, AResultStaysWithItsCardAcrossACardSwitch) {
  AiWindow w;
  w.app.ai().open_panel();
  w.pass();
  w.click("ai-run");
  ASSERT_TRUE(w.wait([&] { return w.idle(); }));
  ASSERT_TRUE(w.shown().result);
  EXPECT_FALSE(w.visible("ai-other-card"));
  w.writing("\u4e59", "\u4e59\u7684\u6b63\u6587\n");
  EXPECT_TRUE(w.shown().result);
  EXPECT_EQ(w.shown().target_card, w.id("\u7532"));
  EXPECT_EQ(w.label("ai-other-card"), ui::trq("ai.other_card"));
  w.click("ai-return-target");
  EXPECT_EQ(w.app.save().state().editing_id, w.id("\u7532"));
  EXPECT_FALSE(w.visible("ai-other-card"));
}

TEST(AiPanel, RefusedAndFailedRunsSayWhy) {
  AiWindow w;
  w.app.ai().open_panel();
  w.pass();
  const struct {
    std::string body;
    std::string want;
  } refused[] = {
      {" \n\u3000\n", std::string(i18n::tr("ai.need_body"))},
      {std::string(5001, 'a'), i18n::trf("ai.too_long_for_now", {{"n", "5002"}, {"max", "5000"}})},
  };
  for (const auto& r : refused) {
    w.app.inputs.editor->replace_all_as_one_edit(r.body);
    w.click("ai-run");
    EXPECT_FALSE(w.shown().running) << r.want;
    EXPECT_TRUE(w.ai().retiring.empty()) << r.want;
    EXPECT_EQ(w.shown().error, r.want);
    EXPECT_EQ(w.label("ai-error").toStdString(), r.want);
  }
  // A body at the limit is one run.
  w.script(nlohmann::json::array({{{"stdout", {R"({"data":{"spans":[]}})"}}}}));
  w.app.inputs.editor->replace_all_as_one_edit(std::string(4999, 'a') + "\n");
  w.app.ai().run();
  EXPECT_TRUE(w.shown().running);
  ASSERT_TRUE(w.wait([&] { return w.idle(); }));
  EXPECT_TRUE(w.shown().result);

  // A failed call shows the companion's message; an answer of another shape is not recognised.
  w.app.inputs.editor->replace_all_as_one_edit("\u7532\u7684\u6b63\u6587\n");
  const struct {
    nlohmann::json entry;
    std::string want;
  } failures[] = {
      {{{"stdout", {R"({"error":{"code":"ai.engine_failed","message":"boom"}})"}}, {"exit", 1}}, "boom"},
      {{{"stdout", {R"({"data":{"spans":[{"start":3,"end":1,"advice":"x"}]}})"}}}, std::string(i18n::tr("ai.bad_response"))},
  };
  for (const auto& f : failures) {
    w.script(nlohmann::json::array({f.entry}));
    w.app.ai().run();
    ASSERT_TRUE(w.wait([&] { return w.idle(); }));
    EXPECT_EQ(w.shown().error, f.want);
    EXPECT_FALSE(w.shown().result);
    EXPECT_TRUE(w.visible("ai-run"));
  }
}

TEST(AiPanel, ClearingAndRunningAgainAskWhereSomethingWouldBeLost) {
  AiWindow w;
  auto held = std::make_shared<HeldCall>();
  w.hold(held);
  w.app.ai().open_panel();
  w.app.ai().set_tab(AiTab::analyze);
  held->release(value(R"({"data":{"styleSummary":"s"}})"));
  w.app.ai().run();
  ASSERT_TRUE(w.wait([&] { return w.idle() && w.shown().result; }));
  // A report is always asked about; the question takes the body and the footer.
  w.click("ai-clear-result");
  EXPECT_EQ(w.label("ai-lifecycle-question"), ui::trq("ai.clear_confirm"));
  EXPECT_FALSE(w.visible("ai-style-summary"));
  // Escape withdraws the question first, then hides the panel.
  EXPECT_TRUE(w.app.ai().dismiss());
  EXPECT_TRUE(w.ai().panel_open);
  EXPECT_EQ(w.shown().pending_lifecycle, AiPending::none);
  w.pass();
  w.click("ai-run-again");
  EXPECT_EQ(w.find<QPushButton>("ai-lifecycle-confirm")->text(), ui::trq("ai.run_again_analyze"));
  w.click("ai-lifecycle-cancel");
  EXPECT_TRUE(w.shown().result);
  w.click("ai-clear-result");
  w.click("ai-lifecycle-confirm");
  EXPECT_FALSE(w.shown().result);
  EXPECT_EQ(w.shown().run_gen, 0u);
  EXPECT_TRUE(w.visible("ai-intro"));

  // An untouched check result clears at once.
  w.app.ai().set_tab(AiTab::check);
  held->released = false;
  held->release(value(R"({"data":{"spans":[]}})"));
  w.app.ai().run();
  ASSERT_TRUE(w.wait([&] { return w.idle() && w.shown().result; }));
  EXPECT_EQ(w.label("ai-no-findings"), ui::trq("ai.no_findings"));
  w.click("ai-clear-result");
  EXPECT_FALSE(w.shown().result);
  EXPECT_EQ(w.shown().pending_lifecycle, AiPending::none);
}

}  // namespace
}  // namespace tsm_studio_test
