// The AI panel against the stand-in companion: each tab's run and its result in the panel, the tab
// tab slots and the one-run gate, the confirmations, failed and refused runs, the run record, a result
// kept across a card switch, and answers dropped after the account, the project or a stop.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "common/tests/support.h"
#include "common/utf8.h"
#include "companion/tests/chat_server.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/tests/ai_window.h"
#include "desktop/cards/cards.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"
#include "desktop/save/save.h"
#include "desktop/settings/settings.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {
namespace {

using ai::AiTab;

// A companion call that waits until the test lets it answer, and notes whether it was told to stop.
struct HeldCall {
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  bool cancelled_seen = false;
  std::optional<Fallible<jobs::Value>> answer;

  void release(Fallible<jobs::Value> a = Failure::of(FailureKind::timed_out, "killed")) {
    std::lock_guard lock(mutex);
    answer.emplace(std::move(a));
    released = true;
    cv.notify_all();
  }
};

// Saved-request calls that each wait until the test gives their answer, in the order they came.
struct HeldPrompts {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<jobs::Args> calls;
  std::vector<std::optional<Fallible<jobs::Value>>> answers;

  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
  jobs::Args args(std::size_t i) {
    std::lock_guard lock(mutex);
    return calls.at(i);
  }
  void answer(std::size_t i, Fallible<jobs::Value> a) {
    std::lock_guard lock(mutex);
    if (answers.size() <= i) answers.resize(i + 1);
    answers[i].emplace(std::move(a));
    cv.notify_all();
  }
};

struct AiWindow : AiWindowTest {
  AiWindow() : AiWindowTest("\u4ed6\u4ed6\u8bf4,\u6211\u4eec\u8d70\u5427\u3002\n") {}  // 他他说,我们走吧。

  bool idle() { return ai().retiring.empty() && !shown().running; }
  // The companion's calls are held by `held` instead of made.
  void hold(const std::shared_ptr<HeldCall>& held) {
    app.ai().call_companion = [held](const jobs::Args&, const std::string&, const SharedFlag& cancel) {
      std::unique_lock lock(held->mutex);
      held->cv.wait(lock, [&] { return held->released; });
      held->cancelled_seen = cancel->load();
      return std::move(*held->answer);
    };
  }
  void hold_prompts(const std::shared_ptr<HeldPrompts>& held) {
    app.ai().call_prompts = [held](const jobs::Args& args, const std::optional<std::string>&) {
      std::unique_lock lock(held->mutex);
      const std::size_t i = held->calls.size();
      held->calls.push_back(args);
      held->cv.notify_all();
      held->cv.wait(lock, [&] { return held->answers.size() > i && held->answers[i]; });
      return std::move(*held->answers[i]);
    };
  }
  // The typesetting tab showing a result of `source`, made from the card `target` titled `title`.
  void typeset_result(std::optional<std::string> target, std::string title, std::string source) {
    AiState& state = tsm_desktop_test::state_of(app.ai());
    state.panel_open = true;
    state.current.emplace(AiTab::typeset);
    state.current->run_gen = 1;
    state.current->target_card = std::move(target);
    state.current->target_title = std::move(title);
    state.current->result = ai::TypstOutput{std::make_shared<const std::string>(std::move(source))};
    app.notify();
    pass();
  }
  // The cards titled `title`.
  std::vector<Card> cards_titled(std::string_view title) const {
    std::vector<Card> out;
    for (const Card& c : app.session().state().list) {
      if (c.title == title) out.push_back(c);
    }
    return out;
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
  const std::string body = w.app.editor()->text();
  // The panel asks for the companion's limits when it opens, in the background: the run's call is
  // the first after that one.
  nlohmann::json first;
  std::istringstream calls(tsm_test::read_file(log));
  for (std::string line; std::getline(calls, line);) {
    first = nlohmann::json::parse(line);
    if (first["args"] != nlohmann::json({"ai", "capabilities"})) break;
  }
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
    EXPECT_FALSE(w.shown().error) << o.tab_id << ": " << w.shown().error.value_or(i18n::Phrase());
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

TEST(AiPanel, CheckRowsShowTheTextAroundEachChange) {
  // 他认真的看着黑板,我们我们一起走。明天晴了,再去公园。 — two half-width commas, an adverbial 的
  // and a repeated word: each row shows the text on both sides of its change.
  AiWindowTest w("\u4ed6\u8ba4\u771f\u7684\u770b\u7740\u9ed1\u677f,\u6211\u4eec\u6211\u4eec\u4e00\u8d77\u8d70\u3002"
                 "\u660e\u5929\u6674\u4e86,\u518d\u53bb\u516c\u56ed\u3002\n");
  w.click("aid-ai");
  w.click("ai-run");
  ASSERT_TRUE(w.wait([&] { return w.ai().retiring.empty() && !w.shown().running; }));
  ASSERT_FALSE(w.shown().error) << *w.shown().error;
  const auto* found = std::get_if<ai::Suggestions>(&*w.shown().result);
  ASSERT_TRUE(found);
  const struct {
    const char* original;
    const char* advice;
    const char* around;  // the row's line, the change between the two sides
  } rows[] = {
      {"\u7684", "\u5730", "\u4ed6\u8ba4\u771f|\u7684|\u770b\u7740\u9ed1\u677f,\u6211\u4eec\u6211"},
      {",", "\uff0c", "\u4ed6\u8ba4\u771f\u7684\u770b\u7740\u9ed1\u677f|,|\u6211\u4eec\u6211\u4eec\u4e00\u8d77\u8d70\u3002"},
      {"\u6211\u4eec\u6211\u4eec", "\u6211\u4eec",
       "\u8ba4\u771f\u7684\u770b\u7740\u9ed1\u677f,|\u6211\u4eec\u6211\u4eec|\u4e00\u8d77\u8d70\u3002\u660e\u5929\u6674\u4e86"},
      // The text around stops at the end of the line.
      {",", "\uff0c", "\u4e00\u8d77\u8d70\u3002\u660e\u5929\u6674\u4e86|,|\u518d\u53bb\u516c\u56ed\u3002"},
  };
  ASSERT_EQ(found->spans.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found->spans[i].original, rows[i].original);
    EXPECT_EQ(found->spans[i].advice, rows[i].advice);
    const QStringList sides = QString::fromUtf8(rows[i].around).split('|');
    const QString id = QString("ai-around-%1").arg(i);
    ASSERT_TRUE(w.visible(id)) << id.toStdString();
    // The two sides as they stand, the change between them marked.
    EXPECT_EQ(w.label(id), sides[0].toHtmlEscaped() + "<b><u>" + sides[1] + "</u></b>" + sides[2].toHtmlEscaped());
  }
  // The two commas' rows tell them apart.
  EXPECT_NE(w.label("ai-around-1"), w.label("ai-around-3"));
  // Accepting a row marks its advice where the change was.
  w.click("ai-apply-3");
  EXPECT_EQ(w.label("ai-around-3"), QString::fromUtf8("\u4e00\u8d77\u8d70\u3002\u660e\u5929\u6674\u4e86<b><u>\uff0c</u></b>\u518d\u53bb\u516c\u56ed\u3002"));
}

TEST(AiPanel, OneRunAtATimeAndItsAnswerFindsItsTab) {
  AiWindow w;
  auto held = std::make_shared<HeldCall>();
  w.hold(held);
  w.app.ai().open_panel();
  w.pass();
  w.click("ai-run");
  EXPECT_TRUE(w.shown().running);
  EXPECT_EQ(w.label("ai-stop-hint"), ui::trq("ai.short_stop_hint_any"));
  EXPECT_TRUE(w.visible("ai-running"));
  // Another tab shows why it cannot run, and leads back.
  w.click("ai-tab-coach");
  EXPECT_FALSE(w.visible("ai-run"));
  EXPECT_TRUE(w.visible("ai-other-running"));
  const std::uint64_t counter = w.ai().run_counter;
  w.app.ai().run();
  EXPECT_EQ(w.ai().run_counter, counter);
  // The answer completes into the check tab's slot.
  held->release(tsm_test::parse_json(R"({"data":{"spans":[{"start":0,"end":1,"advice":"x"}]},"service":"local:m",)"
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
  EXPECT_EQ(w.label("ai-stop-hint"), ui::trq("ai.stop_waiting_note_any"));
  EXPECT_FALSE(w.find<QPushButton>("ai-stop-waiting")->isEnabled());
  EXPECT_FALSE(w.visible("ai-running"));
  EXPECT_FALSE(w.visible("ai-run"));
  // The call was told to stop; a result it brings anyway is dropped.
  held->release(tsm_test::parse_json(R"({"data":{"spans":[]}})"));
  ASSERT_TRUE(w.wait([&] { return w.idle(); }));
  EXPECT_TRUE(held->cancelled_seen);
  // No engine is known to bill here: the note says nothing of billing.
  EXPECT_EQ(w.shown().error, i18n::Phrase::of("ai.stopped_done_unbilled"));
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
  // No engine is known to bill here: the note says nothing of billing.
  EXPECT_EQ(w.shown().error, i18n::Phrase::of("ai.stopped_done_unbilled"));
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
    held->release(tsm_test::parse_json(R"({"data":{"spans":[]}})"));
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
  // Without the companion's limits a long card cannot be planned.
  tsm_desktop_test::state_of(w.app.ai()).caps_requested = true;
  w.app.ai().open_panel();
  w.pass();
  const struct {
    std::string body;
    std::string want;
  } refused[] = {
      {" \n\u3000\n", std::string(i18n::tr("ai.need_body"))},
      {std::string(5001, 'a'), std::string(i18n::tr("ai.caps_missing"))},
  };
  for (const auto& r : refused) {
    w.app.editor()->replace_all_as_one_edit(r.body);
    w.click("ai-run");
    EXPECT_FALSE(w.shown().running) << r.want;
    EXPECT_TRUE(w.ai().retiring.empty()) << r.want;
    EXPECT_EQ(w.shown().error.value_or(i18n::Phrase()).text(), r.want);
    EXPECT_EQ(w.label("ai-error").toStdString(), r.want);
  }
  // A body at the limit is one run.
  w.script(nlohmann::json::array({{{"stdout", {R"({"data":{"spans":[]}})"}}}}));
  w.app.editor()->replace_all_as_one_edit(std::string(4999, 'a') + "\n");
  w.app.ai().run();
  EXPECT_TRUE(w.shown().running);
  ASSERT_TRUE(w.wait([&] { return w.idle(); }));
  EXPECT_TRUE(w.shown().result);

  // A failed call shows the companion's message; an answer of another shape is not recognised.
  w.app.editor()->replace_all_as_one_edit("\u7532\u7684\u6b63\u6587\n");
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
    EXPECT_EQ(w.shown().error.value_or(i18n::Phrase()).text(), f.want);
    EXPECT_FALSE(w.shown().result);
    EXPECT_TRUE(w.visible("ai-run"));
  }
}

// A port of the loopback address bound without listening: an engine named there is stopped, and
// nothing else can take the port while the test runs.
using tsm_test::StoppedPort;

void name_engine(AiWindow& w, std::uint16_t port) {
  const fs::path data = w.env.tmp / "root";
  fs::create_directories(data);
  tsm_test::write_file(data / "engine.json",
                       nlohmann::json{{"address", "http://127.0.0.1:" + std::to_string(port)}, {"timeout_seconds", 30}}.dump());
}

TEST(AiPanel, AnOfflineAnswerIsShownAsOfflineWithWhyNoEngineReadTheDraft) {
  StoppedPort stopped;
  const struct {
    const char* name;
    bool engine_named;
    const char* notice;
  } cases[] = {
      {"no engine named", false, "ai.offline_no_engine"},
      {"the engine named is stopped", true, "ai.offline_engine_down"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AiWindow w;
    if (c.engine_named) name_engine(w, stopped.port);
    w.click("aid-ai");
    w.click("ai-tab-coach");
    w.click("ai-run");
    ASSERT_TRUE(w.wait([&] { return w.idle(); }));
    ASSERT_FALSE(w.shown().error) << *w.shown().error;
    // The polish found nothing by its fixed rules: never "the draft is clean" as if an AI had read it.
    EXPECT_TRUE(w.visible("ai-engine-notice"));
    EXPECT_EQ(w.label("ai-engine-notice"), ui::trq(c.notice));
    EXPECT_EQ(w.label("ai-no-findings"), ui::trq("ai.no_findings_offline"));
    // The check says that the proofreading rules read it, and its empty result stays a clean one.
    w.click("ai-tab-check");
    w.app.editor()->replace_all_as_one_edit("\u6211\u4eec\u8d70\u5427\u3002\n");  // 我们走吧。
    w.pass();
    w.click("ai-run");
    ASSERT_TRUE(w.wait([&] { return w.idle(); }));
    EXPECT_EQ(w.label("ai-engine-notice"), ui::trq("ai.engine_checker"));
    EXPECT_EQ(w.label("ai-no-findings"), ui::trq("ai.no_findings"));
  }
}

TEST(AiPanel, AServerErrorIsAPlainLineWithTheServersWordsInADetailTheAuthorOpens) {
  const std::string said = R"({"error":{"message":"model not loaded","type":"server_error"}})";
  tsm_test::ChatServer server({tsm_test::Reply{tsm_test::Reply::Kind::answer, 500, said}});
  AiWindow w;
  name_engine(w, server.port());
  w.click("aid-ai");
  w.click("ai-tab-coach");
  w.click("ai-run");
  ASSERT_TRUE(w.wait([&] { return w.idle(); }));
  ASSERT_TRUE(w.shown().error);
  const std::string line = w.label("ai-error").toStdString();
  EXPECT_NE(line.find("HTTP 500"), std::string::npos) << line;
  EXPECT_EQ(line.find("model not loaded"), std::string::npos) << line;
  EXPECT_TRUE(w.visible("ai-error-detail-toggle"));
  EXPECT_FALSE(w.visible("ai-error-detail"));
  w.click("ai-error-detail-toggle");
  EXPECT_EQ(w.label("ai-error-detail").toStdString(), said);
  EXPECT_EQ(w.label("ai-error-detail-toggle"), ui::trq("ai.error_detail_hide"));
  w.click("ai-error-detail-toggle");
  EXPECT_FALSE(w.visible("ai-error-detail"));
  // A failure without the server's words has nothing to open.
  w.script(nlohmann::json::array({{{"stdout", {R"({"error":{"code":"ai.engine_failed","message":"boom"}})"}}, {"exit", 1}}}));
  w.click("ai-run");
  ASSERT_TRUE(w.wait([&] { return w.idle(); }));
  EXPECT_EQ(w.label("ai-error"), "boom");
  EXPECT_FALSE(w.visible("ai-error-detail-toggle"));
}

// The interface language for one test, set back to Chinese when it ends.
struct InLanguage {
  explicit InLanguage(bool english) { i18n::EN.store(english); }
  ~InLanguage() { i18n::EN.store(false); }
};

// Every text the panel's body shows, one a line.
std::vector<std::string> shown_texts(AiWindow& w) {
  std::vector<std::string> out;
  for (const QLabel* label : w.find("ai-body")->findChildren<QLabel*>()) {
    if (label->isVisible() && !label->text().isEmpty()) out.push_back(label->text().toStdString());
  }
  return out;
}

using tsm_i18n_test::has_cjk;
using tsm_i18n_test::has_english_sentence;

TEST(AiPanel, EngineFailuresAndOfflineResultsReadInTheWindowsLanguage) {
  StoppedPort stopped;
  const struct {
    const char* mode;
    std::optional<tsm_test::Reply> reply;  // none: the stopped port, or no engine at all
    bool named = true;
  } modes[] = {
      {"HTTP 500", tsm_test::Reply{tsm_test::Reply::Kind::answer, 500, R"({"error":"boom"})"}},
      {"garbage", tsm_test::Reply{tsm_test::Reply::Kind::answer, 200, "<<not an answer>>"}},
      {"cut", tsm_test::Reply{tsm_test::Reply::Kind::raw, 200, "HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n{\"choices\":"}},
      {"stall", tsm_test::Reply{tsm_test::Reply::Kind::silent, 200, ""}},
      {"down", std::nullopt},
      {"none", std::nullopt, false},
  };
  for (const bool english : {true, false}) {
    InLanguage language(english);
    for (const auto& m : modes) {
      std::optional<tsm_test::ChatServer> server;
      if (m.reply) server.emplace(std::vector<tsm_test::Reply>{*m.reply});
      AiWindow w;
      // An English card, so nothing the panel quotes of it is Chinese.
      w.writing("\u7532", "It was very good, and we walked along the river for hours.\n");
      if (m.named) {
        fs::create_directories(w.env.tmp / "root");
        tsm_test::write_file(w.env.tmp / "root" / "engine.json",
                             nlohmann::json{{"address", "http://127.0.0.1:" + std::to_string(server ? server->port() : stopped.port)},
                                            {"timeout_seconds", 1}}
                                 .dump());
      }
      w.click("aid-ai");
      for (const char* tab : {"ai-tab-coach", "ai-tab-analyze", "ai-tab-typeset"}) {
        SCOPED_TRACE(std::string(english ? "English, " : "Chinese, ") + m.mode + ", " + tab);
        w.click(tab);
        w.click("ai-run");
        ASSERT_TRUE(w.wait([&] { return w.idle(); }));
        const std::vector<std::string> texts = shown_texts(w);
        EXPECT_FALSE(texts.empty());
        for (std::string text : texts) {
          // The card's title is the author's own words, quoted.
          for (std::size_t at; (at = text.find("\u7532")) != std::string::npos;) text.erase(at, 3);
          if (english) {
            EXPECT_FALSE(has_cjk(text)) << text;
          } else {
            EXPECT_FALSE(has_english_sentence(text)) << text;
          }
        }
        // Switching the language words what is on screen again in the other one.
        i18n::EN.store(!english);
        w.app.notify();
        w.pass();
        if (w.shown().error) {
          EXPECT_EQ(w.label("ai-error").toStdString(), w.shown().error->text());
        }
        i18n::EN.store(english);
        w.app.notify();
        w.pass();
      }
    }
  }
}

// An analysis read in one language and shown after a switch to the other: every heading, the
// imagery groups' among them, is worded in the language on screen; only the card's own words,
// the imagery capsules, stay as the author wrote them.
TEST(AiPanel, ALanguageSwitchRewordsAnAnalysisAlreadyRead) {
  for (const bool english : {false, true}) {
    InLanguage language(english);
    AiWindow w;
    // 秋风吹过，落叶铺满小路，月光很冷。我很悲伤。
    w.writing("\u7532", "\u79cb\u98ce\u5439\u8fc7\uff0c\u843d\u53f6\u94fa\u6ee1\u5c0f\u8def\uff0c\u6708\u5149\u5f88\u51b7\u3002\u6211\u5f88\u60b2\u4f24\u3002\n");
    w.click("aid-ai");
    w.click("ai-tab-analyze");
    w.click("ai-run");
    ASSERT_TRUE(w.wait([&] { return w.idle() && w.shown().result; }));
    ASSERT_TRUE(w.visible("ai-imagery"));
    for (const bool now : {!english, english}) {
      SCOPED_TRACE(std::string(english ? "read in English, " : "read in Chinese, ") + (now ? "shown in English" : "shown in Chinese"));
      i18n::EN.store(now);
      w.app.notify();
      w.pass();
      std::vector<std::string> headers;
      for (const QLabel* label : w.find("ai-body")->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        if (label->parentWidget()->property("capsule").toString() == "1") continue;  // the card's words
        std::string text = label->text().toStdString();
        for (std::size_t at; (at = text.find("\u7532")) != std::string::npos;) text.erase(at, 3);  // the card's title
        if (now) {
          EXPECT_FALSE(tsm_i18n_test::has_cjk(text)) << text;
        } else {
          EXPECT_FALSE(tsm_i18n_test::has_english_sentence(text)) << text;
        }
        if (label->property("role").toString() == "ai-small-faint") headers.push_back(text);
      }
      EXPECT_NE(std::find(headers.begin(), headers.end(), std::string(i18n::tr("ai.imagery_kigo"))), headers.end());
    }
  }
}

TEST(AiPanel, TheStopHintSpeaksOfTheEngineInUse) {
  const struct {
    std::optional<std::string> engine;
    const char* hint;
    const char* stopped;
    const char* ended;  // the error line once the stopped run's companion has ended
  } cases[] = {
      {"local", "ai.short_stop_hint_local", "ai.stop_waiting_note_local", "ai.stopped_done_unbilled"},
      {"cloud", "ai.short_stop_hint", "ai.stop_waiting_note", "ai.stopped_done"},
      {std::nullopt, "ai.short_stop_hint_any", "ai.stop_waiting_note_any", "ai.stopped_done_unbilled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine.value_or("unknown"));
    AiWindow w;
    tsm_desktop_test::state_of(w.app.settings()).engines.engine_panel.current_engine = c.engine;
    auto held = std::make_shared<HeldCall>();
    w.hold(held);
    w.click("aid-ai");
    w.click("ai-run");
    EXPECT_EQ(w.label("ai-stop-hint"), ui::trq(c.hint));
    w.click("ai-stop-waiting");
    EXPECT_EQ(w.label("ai-stop-hint"), ui::trq(c.stopped));
    held->release();
    ASSERT_TRUE(w.wait([&] { return w.idle(); }));
    EXPECT_EQ(w.label("ai-error"), ui::trq(c.ended));
  }
}

TEST(AiPanel, ClearingAndRunningAgainAskWhereSomethingWouldBeLost) {
  AiWindow w;
  auto held = std::make_shared<HeldCall>();
  w.hold(held);
  w.app.ai().open_panel();
  w.app.ai().set_tab(AiTab::analyze);
  held->release(tsm_test::parse_json(R"({"data":{"styleSummary":"s"}})"));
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
  held->release(tsm_test::parse_json(R"({"data":{"spans":[]}})"));
  w.app.ai().run();
  ASSERT_TRUE(w.wait([&] { return w.idle() && w.shown().result; }));
  EXPECT_EQ(w.label("ai-no-findings"), ui::trq("ai.no_findings"));
  w.click("ai-clear-result");
  EXPECT_FALSE(w.shown().result);
  EXPECT_EQ(w.shown().pending_lifecycle, AiPending::none);
}

TEST(AiPanel, ImageryShowsEightCapsulesAGroupAndCountsTheRest) {
  AiWindow w;
  ai::Report report;
  report.rhythm = ai::Rhythm{3, 9.5, 0.334, 0};
  for (int i = 0; i < 12; ++i) report.imagery.push_back({"e" + std::to_string(i), "emotion", "x", std::uint64_t(i % 3)});
  for (int i = 0; i < 8; ++i) report.imagery.push_back({"k" + std::to_string(i), "kigo", "y", 1});
  report.imagery.push_back({"fog", "", "z", 2});
  AiState& state = tsm_desktop_test::state_of(w.app.ai());
  state.panel_open = true;
  state.current.emplace(AiTab::analyze);
  state.current->result = std::move(report);
  w.app.notify();
  w.pass();
  EXPECT_EQ(w.label("ai-rhythm"), ui::qs(i18n::trf("ai.rhythm_line", {{"n", "3"}, {"avg", "9.5"}, {"long", "33"}, {"short", "0"}})));
  QWidget* block = w.find("ai-imagery");
  ASSERT_TRUE(block != nullptr && block->isVisible());
  std::vector<QString> capsules;
  std::vector<QString> plain;
  for (QLabel* l : block->findChildren<QLabel*>()) {
    if (l->parentWidget()->property("capsule").toString() == "1") {
      capsules.push_back(l->text());
    } else {
      plain.push_back(l->text());
    }
  }
  // Eight words of each named group and the one without a name; a count shows only above 1.
  EXPECT_EQ(std::count_if(capsules.begin(), capsules.end(), [](const QString& t) { return !t.front().isDigit(); }), 17);
  EXPECT_EQ(std::count(capsules.begin(), capsules.end(), QString("2")), 3);
  EXPECT_EQ(std::count(capsules.begin(), capsules.end(), QString("e8")), 0);
  // The headers of the named groups and one chip for the four emotions left over; the group
  // without a name has no header, the group of exactly eight no chip.
  EXPECT_EQ(plain, (std::vector<QString>{"\u60c5\u7eea", "+4", "\u5b63\u8bed"}));
}

// In the English window at its usual size the panel's results stay inside it: a single polish
// suggestion with a long reason shows its last line without scrolling, and the typesetting result
// with its buttons is no wider than the panel.
TEST(AiPanel, ResultsFitThePanelInTheEnglishWindow) {
  InLanguage language(true);
  AiWindow w;
  w.click("aid-ai");
  AiState& state = tsm_desktop_test::state_of(w.app.ai());
  ai::AiSpan span;
  span.original = "\u7532";
  span.advice = "\u4e59";
  span.why = i18n::Phrase(
      "The sentence runs on past its point: the second clause repeats the first in other words, and cutting it lets "
      "the image of the river carry the paragraph, as it does in the card's opening lines.");
  span.start = 0;
  span.end = 1;
  state.current.emplace(AiTab::coach);
  state.current->result = ai::Suggestions{{span}, {}};
  w.app.notify();
  w.pass();
  w.pass();
  auto* list = w.find<QScrollArea>("ai-suggestions");
  ASSERT_TRUE(list != nullptr && list->isVisible());
  EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << "the suggestion's box is shorter than its text";

  // Staged afresh: a staging counts as a change when it is asked for.
  AiState& typeset = tsm_desktop_test::state_of(w.app.ai());
  typeset.current.emplace(AiTab::typeset);
  typeset.current->result = ai::TypstOutput{std::make_shared<const std::string>("= A\n\nText.\n"), 1};
  w.app.notify();
  w.pass();
  w.pass();
  QWidget* content = w.find("ai-body-content");
  QWidget* panel = w.find("ai-panel");
  ASSERT_TRUE(content != nullptr && panel != nullptr);
  for (const char* id : {"ai-copy-typst", "ai-typst-toggle", "ai-typeset-done"}) {
    QWidget* shown = w.find(id);
    ASSERT_TRUE(shown != nullptr && shown->isVisible()) << id;
    const QRect in_panel(shown->mapTo(panel, QPoint(0, 0)), shown->size());
    EXPECT_LE(in_panel.right(), panel->width()) << id;
  }
}

TEST(AiTypeset, SavedOutputBecomesOneCardBesideTheRunsCard) {
  AiWindow w;
  const std::string volume = w.id("\u5377\u4e00");  // 卷一
  w.writing("\u4e59", "\u4e59\u7684\u6b63\u6587\n");  // 乙, inside 卷一
  tsm_desktop_test::state_of(w.app.cards()).collapsed_ids.insert(volume);
  // The panel shows at most 300 characters of the source and says so only past them; the card
  // gets all of it.
  const std::string long_source = "= " + std::string(299, 'x');
  for (const std::string& source : {long_source.substr(0, 300), long_source}) {
    w.typeset_result(w.id("\u4e59"), "\u5e8f", source);  // 序
    w.click("ai-typst-toggle");
    EXPECT_EQ(w.label("ai-typst-source").size(), 300) << source.size();
    EXPECT_EQ(w.visible("ai-typst-truncated"), source.size() == 301) << source.size();
  }
  EXPECT_EQ(w.label("ai-typst-truncated"), ui::qs(i18n::trf("ai.typeset_truncated", {{"n", "300"}})));
  EXPECT_EQ(w.find<QPushButton>("ai-typeset-save")->text(), ui::trq("ai.typeset_save"));

  w.click("ai-typeset-save");
  EXPECT_EQ(w.toast(), i18n::tr("ai.typeset_saved"));
  const std::vector<Card> made = w.cards_titled("\u5e8f\uff08\u6392\u7248\u7a3f\uff09");  // 序（排版稿）
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].parent, volume);
  EXPECT_EQ(made[0].format, "typ");
  EXPECT_EQ(made[0].body, long_source + "\n");
  EXPECT_FALSE(tsm_desktop_test::state_of(w.app.cards()).collapsed_ids.contains(volume));
  EXPECT_EQ(w.app.save().state().editing_id, made[0].id);
  EXPECT_EQ(w.shown().saved_card, made[0].id);
  EXPECT_EQ(w.find<QPushButton>("ai-typeset-save")->text(), ui::trq("ai.typeset_open_saved"));

  // The second press opens that card again and makes none.
  w.writing("\u7532", "\u7532\n");
  w.click("ai-typeset-save");
  EXPECT_EQ(w.app.save().state().editing_id, made[0].id);
  EXPECT_EQ(w.cards_titled("\u5e8f\uff08\u6392\u7248\u7a3f\uff09").size(), 1u);
}

TEST(AiTypeset, SavingRefusesOrFallsBackWhereItMust) {
  const struct {
    const char* name;
    bool target_gone;
    const char* title;
    const char* source;
    bool english;
    bool close_project;
    const char* toast;
    const char* card;  // the title of the card made, none when nothing is
  } cases[] = {
      {"the run's card is gone: top level", true, "\u5e8f", "= a", false, false, "ai.typeset_saved",
       "\u5e8f\uff08\u6392\u7248\u7a3f\uff09"},
      {"an empty title", false, "", "= a", false, false, "ai.typeset_saved",
       "\u672a\u547d\u540d\u5361\u7247\uff08\u6392\u7248\u7a3f\uff09"},
      {"a blank title", false, " \u3000", "= a", false, false, "ai.typeset_saved",
       "\u672a\u547d\u540d\u5361\u7247\uff08\u6392\u7248\u7a3f\uff09"},
      {"the English interface", false, "\u5e8f", "= a", true, false, "ai.typeset_saved", "\u5e8f (layout)"},
      {"blank output, before any project check", false, "\u5e8f", " \n\t\n", false, true, "ai.typeset_empty", nullptr},
      {"no project", false, "\u5e8f", "= a", false, true, "ai.typeset_no_project", nullptr},
  };
  for (const auto& c : cases) {
    AiWindow w;
    i18n::EN = c.english;
    w.typeset_result(c.target_gone ? std::optional<std::string>("gone") : w.id("\u4e59"), c.title, c.source);
    if (c.close_project) w.app.session().unload();
    w.app.ai().save_typeset_as_card(c.source);
    EXPECT_EQ(w.toast(), i18n::tr(c.toast)) << c.name;
    i18n::EN = false;
    if (c.card == nullptr) {
      EXPECT_FALSE(w.ai().current && w.ai().current->saved_card) << c.name;
      continue;
    }
    const std::vector<Card> made = w.cards_titled(c.card);
    ASSERT_EQ(made.size(), 1u) << c.name;
    EXPECT_EQ(made[0].parent, c.target_gone ? std::nullopt : std::optional(w.id("\u5377\u4e00"))) << c.name;
  }
}

TEST(AiTypeset, ACardWrittenButNotRecordedIsFoundAndNotMadeTwice) {
  AiWindow w;
  w.typeset_result(w.id("\u7532"), "\u7532", "= \u7532\n");
  // The tree record changed on disk meanwhile: the card file lands, its record does not.
  const fs::path tree = w.root / ".tessomar" / "tree.yaml";
  tsm_test::write_file(tree, tsm_test::read_file(tree) + "# \u522b\u5904\u6539\u8fc7\n");
  w.click("ai-typeset-save");
  EXPECT_TRUE(w.app.toast().is_error);
  EXPECT_TRUE(w.toast().starts_with(std::string(i18n::tr("toast.created_but_not_recorded")).substr(0, 12))) << w.toast();
  const auto typst_files = [&] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(w.root)) n += entry.path().extension() == ".typ";
    return n;
  };
  ASSERT_EQ(typst_files(), 1u);
  // The output is not offered for saving again while the tree has not taken the file in.
  EXPECT_EQ(w.shown().saved_file, "\u7532\uff08\u6392\u7248\u7a3f\uff09.typ");
  EXPECT_FALSE(w.visible("ai-typeset-save"));
  w.app.ai().save_typeset_as_card("= \u7532\n");
  EXPECT_EQ(typst_files(), 1u);

  // Once the tree takes it in, the card whose file appeared is the saved one and opens.
  w.app.session().refresh_tree();
  ASSERT_TRUE(w.wait([&] { return w.cards_titled("\u7532\uff08\u6392\u7248\u7a3f\uff09").size() == 1; }));
  const std::string made = w.cards_titled("\u7532\uff08\u6392\u7248\u7a3f\uff09")[0].id;
  EXPECT_EQ(w.find<QPushButton>("ai-typeset-save")->text(), ui::trq("ai.typeset_open_saved"));
  w.click("ai-typeset-save");
  EXPECT_EQ(w.app.save().state().editing_id, made);
  EXPECT_EQ(w.shown().saved_card, made);
  EXPECT_EQ(typst_files(), 1u);
}

TEST(AiTypeset, RequestsAreSavedListedAndDeletedWithTheStandIn) {
  AiWindow w;
  w.app.ai().call_prompts = w.real_prompts;
  w.app.ai().open_panel();
  w.app.ai().set_tab(AiTab::typeset);
  w.pass();
  ASSERT_TRUE(w.wait([&] { return w.ai().prompts.rows.has_value() && !w.ai().prompts.listing; }));
  EXPECT_TRUE(w.ai().prompts.rows->empty());
  EXPECT_FALSE(w.visible("ts-prompt-save"));

  // 26 characters with a line break inside: named by its end, sent whole.
  const std::string request = "\u7b2c\u4e00\u6bb5\u52a0\u7c97\uff0c\u7b2c\u4e8c\u6bb5\u6539\u6210\u6977\u4f53\uff0c\n"
                              "\u6807\u9898\u5c45\u4e2d\u5e76\u653e\u5927\u5230\u4e8c\u5341\u56db\u78c5";
  w.app.ai().typeset_hint_input()->replace_all_as_one_edit("  " + request + "\n");
  w.pass();
  w.click("ts-prompt-save");
  ASSERT_TRUE(w.wait([&] { return w.ai().prompts.rows && w.ai().prompts.rows->size() == 1; }));
  EXPECT_EQ(w.toast(), i18n::tr("ts.saved"));
  const ai::PromptRow row = w.ai().prompts.rows->front();
  EXPECT_EQ(row.name, "\u2026\u6807\u9898\u5c45\u4e2d\u5e76\u653e\u5927\u5230\u4e8c\u5341\u56db\u78c5");
  EXPECT_EQ(row.content, request);
  EXPECT_EQ(row.targets, std::vector<std::string>{"typeset"});
  EXPECT_TRUE(row.slug.starts_with("ts-") && row.slug.size() > 7 && row.slug[row.slug.size() - 4] == '-') << row.slug;
  const std::string chip = "ts-prompt-" + row.slug;
  EXPECT_EQ(w.label(chip.c_str()).toStdString(), row.name);

  // The chip puts its request into the box; its cross deletes it and leaves the box alone.
  w.app.ai().typeset_hint_input()->set_text("x");
  w.click(chip.c_str());
  EXPECT_EQ(w.app.ai().typeset_hint_input()->text(), request);
  w.click(("ts-prompt-del-" + row.slug).c_str());
  ASSERT_TRUE(w.wait([&] { return w.ai().prompts.rows && w.ai().prompts.rows->empty() && !w.ai().prompts.listing; }));
  EXPECT_EQ(w.toast(), i18n::tr("ts.removed"));
  EXPECT_EQ(w.app.ai().typeset_hint_input()->text(), request);
  EXPECT_FALSE(w.visible(chip.c_str()));

  // A blank box saves nothing; the pill is not even offered.
  w.app.ai().typeset_hint_input()->replace_all_as_one_edit(" \u3000\n");
  w.pass();
  EXPECT_FALSE(w.visible("ts-prompt-save"));
  w.app.ai().save_typeset_prompt();
  EXPECT_EQ(w.toast(), i18n::tr("ts.save_empty"));
  EXPECT_FALSE(w.ai().prompts.writing);
}

Fallible<jobs::Value> listing_of(std::string_view items) {
  return Fallible<jobs::Value>(tsm_test::parse_json(R"({"kinds":[{"kind":"prompt","items":)" + std::string(items) + "}]}"));
}

// The panel on its typesetting tab with its requests held in `held`, the first listing answered
// with `items`; false when it never came to that.
bool typeset_listed(AiWindow& w, const std::shared_ptr<HeldPrompts>& held, std::string_view items) {
  w.hold_prompts(held);
  w.app.ai().open_panel();
  w.app.ai().set_tab(AiTab::typeset);
  if (!w.wait([&] { return held->count() == 1; })) return false;
  held->answer(0, listing_of(items));
  return w.wait([&] { return !w.ai().prompts.listing; });
}

// A chip puts in its request as listed now: a request saved again under its name keeps its chip
// and brings its new text.
TEST(AiTypeset, AChipPutsInItsRequestAsListedNow) {
  AiWindow w;
  auto held = std::make_shared<HeldPrompts>();
  ASSERT_TRUE(typeset_listed(w, held, R"([{"slug":"a","name":"A","content":"before"}])"));
  ASSERT_TRUE(w.visible("ts-prompt-a"));
  w.app.ai().refresh_typeset_prompts();
  ASSERT_TRUE(w.wait([&] { return held->count() == 2; }));
  held->answer(1, listing_of(R"([{"slug":"a","name":"A","content":"after"}])"));
  ASSERT_TRUE(w.wait([&] { return !w.ai().prompts.listing; }));
  w.click("ts-prompt-a");
  EXPECT_EQ(w.app.ai().typeset_hint_input()->text(), "after");
}

TEST(AiTypeset, ListingsFoldTogetherAndLateOnesAreDropped) {
  AiWindow w;
  auto held = std::make_shared<HeldPrompts>();
  w.hold_prompts(held);
  const auto rows = [&] {
    std::vector<std::string> slugs;
    for (const auto& r : w.ai().prompts.rows.value_or(std::vector<ai::PromptRow>{})) slugs.push_back(r.slug);
    return slugs;
  };
  w.app.ai().open_panel();
  w.app.ai().set_tab(AiTab::typeset);
  ASSERT_TRUE(w.wait([&] { return held->count() == 1; }));
  EXPECT_EQ(held->args(0), ai::list_prompt_args());
  // Asks while a listing is under way fold into one more listing after it.
  w.app.ai().refresh_typeset_prompts();
  w.app.ai().refresh_typeset_prompts();
  EXPECT_TRUE(w.ai().prompts.relist);
  held->answer(0, listing_of(R"([{"slug":"a","name":"A","content":"a"}])"));
  ASSERT_TRUE(w.wait([&] { return held->count() == 2; }));
  EXPECT_EQ(rows(), std::vector<std::string>{"a"});
  EXPECT_TRUE(w.ai().prompts.listing);
  EXPECT_FALSE(w.ai().prompts.relist);
  EXPECT_TRUE(w.visible("ts-prompt-a"));

  // A listing with one malformed item, or a failed one, leaves the chips as they were.
  held->answer(1, listing_of(R"([{"slug":"b","name":"B","content":"b"},{"slug":"c","name":"C"}])"));
  ASSERT_TRUE(w.wait([&] { return !w.ai().prompts.listing; }));
  w.app.ai().refresh_typeset_prompts();
  held->answer(2, Failure::of(FailureKind::failed, "boom"));
  ASSERT_TRUE(w.wait([&] { return held->count() == 3 && !w.ai().prompts.listing; }));
  EXPECT_EQ(rows(), std::vector<std::string>{"a"});
  EXPECT_TRUE(w.visible("ts-prompt-a"));
  EXPECT_EQ(held->count(), 3u);

  // A listing of the profile that signed out answers after the next one began: it is dropped.
  w.app.ai().refresh_typeset_prompts();
  ASSERT_TRUE(w.wait([&] { return held->count() == 4; }));
  w.app.ai().account_changed();
  EXPECT_FALSE(w.ai().prompts.rows);
  w.app.ai().open_panel();
  ASSERT_TRUE(w.wait([&] { return held->count() == 5; }));
  held->answer(4, listing_of(R"([{"slug":"new","name":"N","content":"n"}])"));
  ASSERT_TRUE(w.wait([&] { return !w.ai().prompts.listing; }));
  held->answer(3, listing_of(R"([{"slug":"old","name":"O","content":"o"}])"));
  tsm_desktop_test::finish_background_work();
  w.pass();
  EXPECT_EQ(rows(), std::vector<std::string>{"new"});
  EXPECT_FALSE(w.ai().prompts.listing);
  EXPECT_EQ(held->count(), 5u);
}

TEST(AiTypeset, OneRequestWriteAtATime) {
  AiWindow w;
  auto held = std::make_shared<HeldPrompts>();
  ASSERT_TRUE(typeset_listed(w, held, R"([{"slug":"a","name":"A","content":"a"}])"));

  w.app.ai().typeset_hint_input()->replace_all_as_one_edit("- \u5c45\u4e2d");  // - 居中
  w.pass();
  w.click("ts-prompt-save");
  ASSERT_TRUE(w.wait([&] { return held->count() == 2; }));
  const jobs::Args save = held->args(1);
  ASSERT_EQ(save.size(), 7u);
  EXPECT_EQ(save[5], "--name=\u5c45\u4e2d");
  // While the save is with the companion its pill hides, a delete is dropped, and an empty box still
  // says so.
  EXPECT_TRUE(w.ai().prompts.writing);
  EXPECT_FALSE(w.visible("ts-prompt-save"));
  w.click("ts-prompt-del-a");
  w.app.ai().typeset_hint_input()->set_text("");
  w.app.ai().save_typeset_prompt();
  EXPECT_EQ(w.toast(), i18n::tr("ts.save_empty"));
  EXPECT_EQ(held->count(), 2u);

  // A failed save shows the companion's message and lists nothing again.
  held->answer(1, Failure::of(FailureKind::failed, "boom"));
  ASSERT_TRUE(w.wait([&] { return !w.ai().prompts.writing; }));
  EXPECT_EQ(w.toast(), "boom");
  EXPECT_TRUE(w.app.toast().is_error);
  w.click("ts-prompt-del-a");
  ASSERT_TRUE(w.wait([&] { return held->count() == 3; }));
  EXPECT_EQ(held->args(2), ai::remove_prompt_args("a"));
  held->answer(2, Fallible<jobs::Value>(tsm_test::parse_json(R"({"removed":1})")));
  ASSERT_TRUE(w.wait([&] { return held->count() == 4; }));
  EXPECT_EQ(w.toast(), i18n::tr("ts.removed"));
  held->answer(3, listing_of("[]"));
  ASSERT_TRUE(w.wait([&] { return !w.ai().prompts.listing; }));
  EXPECT_FALSE(w.visible("ts-prompt-a"));
}

}  // namespace
}  // namespace tsm_studio_test
