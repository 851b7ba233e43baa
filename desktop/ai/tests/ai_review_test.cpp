// Reviewing an AI result's suggestions in the window: single applies at the right place (an emoji
// before the range), ignore and restore, the stale text, decision records and the project they go
// to, batch accept after single applies with its undo, refused plans, batch ignore on a stale text,
// the locks and the arrow keys, and never-again rules that later runs hold back.

#include <QApplication>
#include <QEnterEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <sstream>

#include "common/ident.h"
#include "common/tests/support.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/tests/ai_window.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {
namespace {

using ai::AiSpan;
using ai::AiTab;
using nlohmann::json;

// 😀他他说,我们走吧。 — the emoji is one code point and two UTF-16 units.
const std::string kReviewBody = "\U0001F600\u4ed6\u4ed6\u8bf4,\u6211\u4eec\u8d70\u5427\u3002\n";

AiSpan span(std::uint64_t start, std::uint64_t end, std::string original, std::string advice,
            std::optional<std::string> id = std::nullopt) {
  AiSpan s;
  s.start = start;
  s.end = end;
  s.original = std::move(original);
  s.advice = std::move(advice);
  s.id = std::move(id);
  return s;
}

// The suggestions of kReviewBody: the doubled 他, the half-width comma, and 走吧 → 走了吧.
std::vector<AiSpan> body_spans() {
  return {span(2, 3, "\u4ed6", "", "s1"), span(4, 5, ",", "\uff0c", "s2"),
          span(7, 9, "\u8d70\u5427", "\u8d70\u4e86\u5427", "s3")};
}

// Review calls answered by the test: each call is noted; `answer` gives the reply (a decision record
// is confirmed unless told otherwise), and a held call waits until released.
struct Calls {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<jobs::Args, std::optional<std::string>>> seen;
  std::function<Fallible<jobs::Value>(const jobs::Args&)> answer;
  bool held = false;

  std::size_t count() {
    std::lock_guard lock(mutex);
    return seen.size();
  }
  void release() {
    std::lock_guard lock(mutex);
    held = false;
    cv.notify_all();
  }
};

struct ReviewWindow : AiWindowTest {
  ReviewWindow() : AiWindowTest(kReviewBody) {}

  const std::vector<AiSpan>& spans() { return std::get<ai::Suggestions>(*shown().result).spans; }
  std::string text() { return app.editor()->text(); }
  // The check tab showing `spans` as the result of a run on the card in the editor.
  void result(std::vector<AiSpan> list, std::vector<ai::Blocked> blocked = {}) {
    AiState& state = tsm_desktop_test::state_of(app.ai());
    state.panel_open = true;
    state.current.emplace(AiTab::check);
    state.current->run_gen = ++state.run_counter;
    state.current->target_card = app.save().state().editing_id;
    state.current->target_title = "\u7532";
    state.current->source_fp = tessomar_common::fingerprint_text(text());
    state.current->result = ai::Suggestions{std::move(list), std::move(blocked)};
    app.notify();
    pass();
  }
  void answer_with(const std::shared_ptr<Calls>& calls) {
    app.ai().call_review = [calls](const jobs::Args& args, const std::optional<std::string>& input, std::chrono::seconds) {
      std::unique_lock lock(calls->mutex);
      calls->seen.emplace_back(args, input);
      calls->cv.notify_all();
      calls->cv.wait(lock, [&] { return !calls->held; });
      return calls->answer ? calls->answer(args) : Fallible<jobs::Value>(tsm_test::parse_json(R"({"results":[{"state":"durable"}]})"));
    };
  }
  bool enabled(const QString& element) {
    QWidget* w = find(element);
    return w != nullptr && w->isVisible() && w->isEnabled();
  }
  std::string error() { return shown().error ? shown().error->text() : std::string(); }
  // The logged stand-in calls whose arguments begin with `head`.
  std::vector<json> logged(const fs::path& log, const std::vector<std::string>& head) {
    std::vector<json> out;
    if (!fs::exists(log)) return out;
    std::istringstream lines(tsm_test::read_file(log));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      const json call = json::parse(line);
      const auto args = call["args"].get<std::vector<std::string>>();
      if (args.size() >= head.size() && std::equal(head.begin(), head.end(), args.begin())) out.push_back(call);
    }
    return out;
  }
};

TEST(AiReview, SingleDecisionsEditTheRightPlaceAndAreRecorded) {
  ReviewWindow w;
  auto calls = std::make_shared<Calls>();
  w.answer_with(calls);
  w.result(body_spans());

  // The doubled 他 after the emoji goes: the editor's units count the emoji twice, the range once.
  w.click("ai-apply-0");
  EXPECT_EQ(w.text(), "\U0001F600\u4ed6\u8bf4,\u6211\u4eec\u8d70\u5427\u3002\n");
  EXPECT_EQ(w.spans()[0].status, 1);
  EXPECT_EQ(w.spans()[1].start, 3u);
  EXPECT_EQ(w.spans()[2].start, 6u);
  EXPECT_TRUE(w.visible("ai-applied-0") && !w.visible("ai-apply-0"));
  // The second apply passes the text check: the source is now the edited text.
  w.click("ai-apply-2");
  EXPECT_EQ(w.text(), "\U0001F600\u4ed6\u8bf4,\u6211\u4eec\u8d70\u4e86\u5427\u3002\n");
  ASSERT_TRUE(w.wait([&] { return calls->count() == 2; }));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls->seen[i].first, (jobs::Args{"--json", "--project", w.root.string(), "record", "decide"}));
    const json sent = json::parse(*calls->seen[i].second);
    EXPECT_EQ(sent["events"][0]["kind"], "accept_clicked");
    EXPECT_EQ(sent["events"][0]["suggestion"], i == 0 ? "s1" : "s3");
  }
  EXPECT_EQ(w.toast(), "(none)");

  // One typed character makes the result stale: apply refuses, ignore and restore still work, and
  // only the ignore is recorded — here unconfirmed, which the author is told.
  w.app.editor()->insert_at(0, "x");
  calls->answer = [](const jobs::Args&) { return Fallible<jobs::Value>(tsm_test::parse_json(R"({"results":[{"state":"queued"}]})")); };
  w.click("ai-apply-1");
  EXPECT_EQ(w.error(), i18n::tr("ai.stale"));
  EXPECT_EQ(w.spans()[1].status, 0);
  w.click("ai-ignore-1");
  EXPECT_EQ(w.spans()[1].status, 2);
  w.click("ai-restore-suggestion-1");
  EXPECT_EQ(w.spans()[1].status, 0);
  ASSERT_TRUE(w.wait([&] { return w.toast() == i18n::tr("ai.record_unconfirmed"); }));
  EXPECT_EQ(calls->count(), 3u);
  EXPECT_EQ(json::parse(*calls->seen[2].second)["events"][0]["kind"], "dismiss_clicked");
  // Restoring the exact text makes the result applicable again and the stale line goes.
  w.app.editor()->replace_all_as_one_edit(w.text().substr(1));
  w.click("ai-apply-1");
  EXPECT_EQ(w.text(), "\U0001F600\u4ed6\u8bf4\uff0c\u6211\u4eec\u8d70\u4e86\u5427\u3002\n");
  EXPECT_EQ(w.error(), "");
}

TEST(AiReview, BatchAcceptAfterSingleAppliesKeepsTheViewAndUndoes) {
  ReviewWindow w;
  const fs::path log = w.env.tmp / "calls.log";
  w.standin.set("TESSOMAR_STANDIN_LOG", log.string());
  w.result(body_spans(), {ai::Blocked{"a", "b", "r", 0}});
  w.click("ai-apply-0");
  const std::vector<AiSpan> before = w.spans();
  const std::string text_before = w.text();

  // The author's caret stays where it was.
  QApplication::setActiveWindow(&w.window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  QPlainTextEdit* editor = w.app.editor()->plain_editor();
  ASSERT_NE(editor, nullptr);
  QTextCursor caret = editor->textCursor();
  caret.setPosition(6);
  editor->setTextCursor(caret);
  w.find("ai-suggestions")->setFocus();
  w.pass();

  w.click("ai-apply-all");
  EXPECT_TRUE(w.visible("ai-review-question"));
  w.click("ai-review-confirm");
  ASSERT_TRUE(w.wait([&] { return !w.shown().review_call; }));
  EXPECT_EQ(w.error(), "");
  EXPECT_EQ(w.text(), "\U0001F600\u4ed6\u8bf4\uff0c\u6211\u4eec\u8d70\u4e86\u5427\u3002\n");
  for (const AiSpan& s : w.spans()) EXPECT_EQ(s.status, 1);
  EXPECT_EQ(w.spans()[2].start, 6u);
  EXPECT_EQ(w.spans()[2].end, 9u);
  EXPECT_EQ(editor->textCursor().position(), 6);
  // Only the pending ones went, at their shifted ranges, with the body that holds the first edit.
  const auto sent = w.logged(log, {"--json", "ai", "apply-spans"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0]["stdin"].get<std::string>()),
            json({{"version", 1},
                  {"body", text_before},
                  {"spans", {{{"start", 3}, {"end", 4}, {"orig", ","}, {"advice", "\uff0c"}},
                             {{"start", 6}, {"end", 8}, {"orig", "\u8d70\u5427"}, {"advice", "\u8d70\u4e86\u5427"}}}}}));
  EXPECT_TRUE(w.logged(log, {"--json", "--project", w.root.string(), "record"}).size() == 1u);  // the single apply only

  // Undo gives back the text, every status and range, and the held-back list; then it is gone.
  w.click("ai-review-undo");
  EXPECT_EQ(w.text(), text_before);
  EXPECT_EQ(w.spans(), before);
  EXPECT_EQ(std::get<ai::Suggestions>(*w.shown().result).blocked.size(), 1u);
  EXPECT_FALSE(w.visible("ai-review-undo"));

  // After another batch, one typed character refuses the undo and takes its offer away.
  w.click("ai-apply-all");
  w.click("ai-review-confirm");
  ASSERT_TRUE(w.wait([&] { return !w.shown().review_call; }));
  ASSERT_TRUE(w.visible("ai-review-undo"));
  w.app.editor()->insert_at(0, "x");
  const std::string typed = w.text();
  w.click("ai-review-undo");
  EXPECT_EQ(w.error(), i18n::tr("ai.stale"));
  EXPECT_EQ(w.text(), typed);
  EXPECT_FALSE(w.shown().review_undo);
}

TEST(AiReview, PlansThatDoNotMatchLeaveTheTextUntouched) {
  ReviewWindow w;
  // The answer the stand-in would give for the two pending suggestions of kReviewBody after the first was
  // applied, and four ways of getting it wrong.
  const std::string right = "\U0001F600\u4ed6\u8bf4\uff0c\u6211\u4eec\u8d70\u4e86\u5427\u3002\n";
  const json ranges = {{{"start", 3}, {"end", 4}}, {{"start", 6}, {"end", 9}}};
  const struct {
    const char* name;
    json answer;
  } wrong[] = {
      {"one range off", {{"version", 1}, {"body", right}, {"ranges", {{{"start", 3}, {"end", 4}}, {{"start", 7}, {"end", 10}}}}}},
      {"one range too many", {{"version", 1}, {"body", right}, {"ranges", {ranges[0], ranges[1], {{"start", 9}, {"end", 9}}}}}},
      {"version 2", {{"version", 2}, {"body", right}, {"ranges", ranges}}},
      {"a changed body", {{"version", 1}, {"body", right + "!"}, {"ranges", ranges}}},
  };
  w.result(body_spans());
  w.click("ai-apply-0");
  const std::string text = w.text();
  for (const auto& c : wrong) {
    w.script(json::array({{{"match", {"--json", "ai", "apply-spans"}}, {"stdout", {c.answer.dump()}}}}));
    w.click("ai-apply-all");
    w.click("ai-review-confirm");
    ASSERT_TRUE(w.wait([&] { return !w.shown().review_call; })) << c.name;
    EXPECT_EQ(w.error(), i18n::tr("ai.bad_response")) << c.name;
    EXPECT_EQ(w.text(), text) << c.name;
    EXPECT_EQ(w.spans()[1].status, 0) << c.name;
  }
  // Typing while the batch is with the companion makes its answer stale; the typing is kept.
  auto calls = std::make_shared<Calls>();
  calls->held = true;
  w.answer_with(calls);
  w.click("ai-apply-all");
  w.click("ai-review-confirm");
  EXPECT_TRUE(w.visible("ai-review-preparing"));
  EXPECT_FALSE(w.enabled("ai-ignore-1"));
  w.app.editor()->insert_at(0, "x");
  calls->release();
  ASSERT_TRUE(w.wait([&] { return !w.shown().review_call; }));
  EXPECT_EQ(w.error(), i18n::tr("ai.stale"));
  EXPECT_EQ(w.text(), "x" + text);
}

TEST(AiReview, BatchAcceptLeavesTheKeyboardOnTheListWhileItIsShown) {
  // 😀他他说，我们走吧。 — kReviewBody with its comma made full-width.
  const std::string accepted = "\U0001F600\u4ed6\u4ed6\u8bf4\uff0c\u6211\u4eec\u8d70\u5427\u3002\n";
  const struct {
    const char* name;
    // Done while the batch is with the companion.
    std::function<void(ReviewWindow&)> meanwhile;
    bool list;
  } cases[] = {
      {"the list had the keyboard", [](ReviewWindow& w) { w.find("ai-suggestions")->setFocus(); }, true},
      {"the editor had it", [](ReviewWindow& w) { w.app.editor()->editor_widget()->setFocus(); }, true},
      {"another tab is shown", [](ReviewWindow& w) { w.app.ai().set_tab(AiTab::coach); }, false},
      {"the panel was hidden", [](ReviewWindow& w) { w.app.ai().close_panel(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReviewWindow w;
    QApplication::setActiveWindow(&w.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    auto calls = std::make_shared<Calls>();
    calls->held = true;
    const std::string plan = json{{"version", 1}, {"body", accepted}, {"ranges", {{{"start", 4}, {"end", 5}}}}}.dump();
    calls->answer = [plan](const jobs::Args&) { return Fallible<jobs::Value>(tsm_test::parse_json(plan)); };
    w.answer_with(calls);
    w.result({span(4, 5, ",", "\uff0c", "s2")});
    w.click("ai-apply-all");
    w.click("ai-review-confirm");
    c.meanwhile(w);
    w.pass();
    calls->release();
    ASSERT_TRUE(w.wait([&] { return w.app.ai().gate_open(); }));
    EXPECT_EQ(w.text(), accepted);
    QWidget* keyboard = QApplication::focusWidget();
    EXPECT_EQ(keyboard, c.list ? w.find("ai-suggestions") : w.app.editor()->editor_widget())
        << (keyboard != nullptr ? keyboard->objectName().toStdString() : "nothing");
  }
}

TEST(AiReview, LongSuggestionsKeepSomeOfBothSidesOfTheChangeInSight) {
  // 这是一句很长很长, six times.
  const QString long_text = QString::fromUtf8("\u8fd9\u662f\u4e00\u53e5\u5f88\u957f\u5f88\u957f").repeated(6);
  const QString short_text = QString::fromUtf8("\u7684");
  const struct {
    const char* name;
    QString covered;
    QString advice;
  } cases[] = {
      {"a long covered text", long_text, short_text},
      {"a long advice", short_text, long_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReviewWindow w;
    w.result({span(0, 1, c.covered.toStdString(), c.advice.toStdString())});
    w.pass();
    for (const char* id : {"ai-covered-0", "ai-advice-0"}) {
      auto* label = w.find<ui::ElidedLabel>(id);
      ASSERT_TRUE(label != nullptr && label->isVisible()) << id;
      // A short side is shown whole; a long one is cut after its first characters, never to
      // nothing.
      if (label->full_text() == long_text) {
        EXPECT_TRUE(label->text().size() > 1 && label->text().endsWith(QChar(0x2026)) &&
                    long_text.startsWith(label->text().chopped(1)))
            << id << ": " << label->text().toStdString();
      } else {
        EXPECT_EQ(label->text(), label->full_text()) << id;
      }
    }
  }
}

TEST(AiReview, LocksKeysAndIgnoreAllOnAStaleText) {
  ReviewWindow w;
  auto calls = std::make_shared<Calls>();
  w.answer_with(calls);
  w.result(body_spans());
  // The arrow keys walk the list and move the editor's caret; shift leaves the key to others.
  QApplication::setActiveWindow(&w.window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  w.find("ai-suggestions")->setFocus();
  QTest::keyClick(w.find("ai-suggestions"), Qt::Key_Down);
  w.pass();
  EXPECT_EQ(w.shown().review_cursor, 0u);
  EXPECT_EQ(w.app.editor()->caret_char(), 2u);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  w.pass();
  EXPECT_EQ(w.shown().review_cursor, 0u);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  w.pass();
  EXPECT_EQ(w.shown().review_cursor, 1u);
  EXPECT_EQ(w.app.editor()->caret_char(), 4u);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);
  w.pass();
  EXPECT_EQ(w.shown().review_cursor, 1u);

  // On another card every row control and accept all are locked; ignore all is not.
  ASSERT_TRUE(w.app.studio().select(w.id("\u4e59")));
  w.pass();
  EXPECT_FALSE(w.enabled("ai-apply-0") || w.enabled("ai-ignore-0") || w.enabled("ai-apply-all"));
  EXPECT_TRUE(w.enabled("ai-ignore-all"));
  // The panel says why, and a locked button does not look like one that works.
  EXPECT_EQ(w.label("ai-other-card"), ui::trq("ai.other_card"));
  for (const char* id : {"ai-apply-0", "ai-apply-all"}) {
    auto* button = w.find<QPushButton>(id);
    const QImage locked = button->grab().toImage();
    button->setEnabled(true);
    const QImage usable = button->grab().toImage();
    button->setEnabled(false);
    EXPECT_NE(locked, usable) << id;
  }
  w.click("ai-suggestion-2");
  EXPECT_EQ(w.shown().review_cursor, 1u);

  // Ignore all on the stale text still ignores every pending suggestion and sends nothing.
  w.click("ai-ignore-all");
  EXPECT_TRUE(w.visible("ai-review-question"));
  w.click("ai-review-confirm");
  for (const AiSpan& s : w.spans()) EXPECT_EQ(s.status, 2);
  EXPECT_FALSE(w.enabled("ai-apply-all") || w.enabled("ai-ignore-all"));
  EXPECT_EQ(calls->count(), 0u);
}

TEST(AiReview, NeverAgainRulesHoldBackLaterRunsAndFollowTheirProject) {
  ReviewWindow w;
  const fs::path log = w.env.tmp / "calls.log";
  w.standin.set("TESSOMAR_STANDIN_LOG", log.string());
  // 我们的的朋友,来了。 The check finds the doubled 的 and the half-width comma.
  w.writing("\u7532", "\u6211\u4eec\u7684\u7684\u670b\u53cb,\u6765\u4e86\u3002\n");
  w.app.ai().open_panel();
  w.pass();
  w.click("ai-run");
  ASSERT_TRUE(w.wait([&] { return !w.shown().running && w.app.ai().state().retiring.empty(); }));
  ASSERT_EQ(w.spans().size(), 2u) << w.error();
  ASSERT_EQ(w.spans()[0].original, "\u7684\u7684");

  // The slot shows while the pointer is over the row.
  QWidget* slot = w.find("ai-never-again-slot-0");
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->isVisible());
  QEnterEvent hover(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(w.find("ai-suggestion-0"), &hover);
  EXPECT_TRUE(slot->isVisible());
  EXPECT_EQ(w.find<QPushButton>("ai-never-again-0")->text(),
            ui::qs(i18n::trf("ai.never_again", {{"w", "\u7684\u7684"}, {"b", "\u7684"}})));
  w.click("ai-never-again-0");
  ASSERT_TRUE(w.wait([&] { return !w.shown().review_call; }));
  EXPECT_EQ(w.toast(), i18n::trf("ai.never_again_done", {{"a", "\u7684\u7684"}, {"b", "\u7684"}}));
  EXPECT_EQ(w.spans()[0].status, 2);
  ASSERT_TRUE(w.wait([&] { return w.logged(log, {"--json", "--project", w.root.string(), "record", "decide"}).size() == 1; }));
  const json record = json::parse(w.logged(log, {"--json", "--project"})[1]["stdin"].get<std::string>());
  EXPECT_EQ(record["events"][0]["kind"], "dismiss_with_rule");
  EXPECT_EQ(record["events"][0]["rule"]["intent"], "pair");

  // The next run holds the change back and shows it in the held-back box.
  w.app.ai().lifecycle_request(true);
  w.app.ai().lifecycle_confirm();
  ASSERT_TRUE(w.wait([&] { return !w.shown().running && w.app.ai().state().retiring.empty(); }));
  ASSERT_EQ(w.spans().size(), 1u);
  EXPECT_EQ(std::get<ai::Suggestions>(*w.shown().result).blocked.size(), 1u);
  EXPECT_FALSE(w.visible("ai-blocked-line-0"));
  w.click("ai-blocked-toggle");
  EXPECT_TRUE(w.visible("ai-blocked-line-0"));

  // A rule whose answer comes after another project was opened is filed nowhere: its decision
  // record belonged to the project of the click.
  auto calls = std::make_shared<Calls>();
  calls->held = true;
  calls->answer = [](const jobs::Args&) { return Fallible<jobs::Value>(tsm_test::parse_json(R"({"rule_id":"r-2"})")); };
  w.answer_with(calls);
  QApplication::sendEvent(w.find("ai-suggestion-0"), &hover);
  w.click("ai-never-again-0");
  ASSERT_TRUE(w.wait([&] { return calls->count() == 1; }));
  const fs::path other = w.make_book("\u53e6");
  w.open_and_wait(other.string());
  calls->release();
  ASSERT_TRUE(w.wait([&] { return w.toast() != "(none)" && w.toast().find("\u8bb0\u4e0b\u4e86") != std::string::npos; }));
  tsm_desktop_test::finish_background_work();
  w.pass();
  EXPECT_EQ(calls->count(), 1u);
}

}  // namespace
}  // namespace tsm_studio_test
