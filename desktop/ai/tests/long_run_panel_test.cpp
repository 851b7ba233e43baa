// Long cards in the AI panel against the stand-in's scripted streams: the plan and its
// confirmation, the progress of the streamed run, Stop and the partial result, streams that end
// badly, what keeps or drops a run under way, and a finished run whose companion will not end.

#include <sys/stat.h>

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/tests/support.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/tests/ai_window.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {
namespace {

using nlohmann::json;
using ai::AiTab;

const std::string kFp = "plan-1";

// 他他说,我们走吧。 — ten characters, a long card once the companion takes five.
const std::string kBody = "\u4ed6\u4ed6\u8bf4,\u6211\u4eec\u8d70\u5427\u3002\n";

std::string line(const json& j) { return j.dump(); }

json plan_event(const std::string& fp = kFp) {
  return {{"event", "plan"},
          {"planFingerprint", fp},
          {"steps", {{{"kind", "check"}}, {{"kind", "rhythm_local"}}, {{"kind", "check"}}}}};
}

// What a run has made after its first part: one suggestion on the first five characters.
json made(bool first_done = true, const std::string& event = "") {
  json out = {{"data",
               {{"spans",
                 {{{"id", "s1"}, {"start", 0}, {"end", 2}, {"advice", "\u4ed6"}, {"why", "w"}, {"exemplar", ""},
                   {"hardCut", false}}}},
                {"blockedByRules", json::array()}}},
              {"envelope",
               {{"steps", {{{"status", first_done ? "completed" : "pending"}}, {{"status", "pending"}}}},
                {"artifacts", {{"spans", {{"coveredRanges", first_done ? json{{0, 5}} : json::array()}}}}}}}};
  if (!event.empty()) out["event"] = event;
  return out;
}

json step_event(std::uint64_t billed, bool with_snapshot = true) {
  json out = {{"event", "step_completed"}, {"billedTokens", billed}};
  if (with_snapshot) out["snapshot"] = made();
  return out;
}

struct LongWindow : AiWindowTest {
  fs::path release = env.tmp / "release";

  LongWindow() : AiWindowTest(kBody) {}

  // The companion takes five characters a call, plans every long card as `plan_event` does (two
  // parts for the cloud), and streams the run as `stream` says.
  void script_run(json stream) {
    stream["match"] = {"--json", "--project", root.string(), "ai", "check"};
    const json caps = {{"version", 1},
                       {"capabilities",
                        {{"check", {{"inputMax", 5}}},
                         {"coach", {{"inputMax", 5}}},
                         {"analyze", {{"inputMax", 5}}},
                         {"typeset", {{"inputMax", 5}}}}}};
    const json plan = {{"planFingerprint", kFp}, {"steps", plan_event()["steps"]}, {"estMaxBillableTokens", 900}};
    const json entries = {{{"match", {"ai", "capabilities"}}, {"stdout", {line(caps)}}},
                          {{"match", {"--json", "ai", "segment"}}, {"stdout", {line(plan)}}},
                          stream};
    script(entries);
  }
  // The panel open with the companion's limits in.
  void open() {
    app.ai().open_panel();
    ASSERT_TRUE(wait([&] { return ai().caps.has_value(); }));
  }
  // The card planned and the plan waiting for the author's word.
  void planned() {
    click("ai-run");
    ASSERT_TRUE(wait([&] { return !shown().running; }));
    ASSERT_TRUE(shown().confirm) << shown().error.value_or(i18n::Phrase());
  }
  // The plan confirmed: the streamed run started, and already over when its stream is short.
  void confirmed() {
    planned();
    click("ai-confirm-start");
    // The card's text is put in its file off the UI thread; the run starts once it is there.
    ASSERT_TRUE(wait([&] { return !shown().planning; }));
  }
  // The plan confirmed: the streamed run under way (for streams that wait to be let go).
  void started() {
    confirmed();
    ASSERT_TRUE(shown().progress) << shown().error.value_or(i18n::Phrase());
  }
  bool ended() { return !shown().running && ai().retiring.empty(); }
  // The long runs' files left in the data root.
  std::vector<std::string> tmp_files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tessomar_common::root() / "tmp", ec)) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }
};

TEST(LongRun, ConfirmedPlanStreamsToItsResult) {
  LongWindow w;
  w.script_run({{"read_stdin", false},
                {"stdout",
                 {line(plan_event()), line(step_event(100)), line(step_event(250)), line(made(true, "completed"))}}});
  w.open();
  w.planned();
  EXPECT_EQ(w.label("ai-confirm-line").toStdString(),
            i18n::trf("ai.confirm_line", {{"chars", "10"}, {"steps", "2"}, {"est", "900"}}));
  // Not now drops the plan and sends nothing.
  w.click("ai-confirm-back");
  EXPECT_FALSE(w.shown().confirm);
  EXPECT_FALSE(w.visible("ai-confirm"));
  EXPECT_TRUE(w.tmp_files().empty());

  w.confirmed();
  ASSERT_TRUE(w.wait([&] { return w.ended(); }));
  ASSERT_TRUE(w.shown().result);
  EXPECT_EQ(std::get<ai::Suggestions>(*w.shown().result).spans.size(), 1u);
  EXPECT_FALSE(w.shown().partial_notice);
  EXPECT_FALSE(w.shown().error);
  EXPECT_FALSE(w.visible("ai-progress-line"));
  EXPECT_TRUE(w.visible("ai-suggestion-0"));
  EXPECT_TRUE(w.tmp_files().empty());
  // A whole result's batch needs no note.
  w.click("ai-apply-all");
  EXPECT_TRUE(w.visible("ai-review-question"));
  EXPECT_FALSE(w.visible("ai-review-partial-note"));
}

TEST(LongRun, ConfirmedPlanStartsNothingWhenItsFileFailsOrItWasDroppedMeanwhile) {
  const struct {
    const char* name;
    std::function<void(LongWindow&)> before;
    // Done after the confirmation, before the card's file is written.
    std::function<void(LongWindow&)> meanwhile;
    std::string error;
  } cases[] = {
      {"a file where the folder should be",
       [](LongWindow&) {
         fs::remove_all(tessomar_common::root() / "tmp");
         tsm_test::write_file(tessomar_common::root() / "tmp", "");
       },
       [](LongWindow&) {},
       std::string(i18n::tr("ai.tmp_failed"))},
      {"the author stops", [](LongWindow&) {}, [](LongWindow& w) { w.app.ai().stop_waiting(); },
       std::string(i18n::tr("ai.estimate_stopped"))},
      {"another account signs in", [](LongWindow&) {}, [](LongWindow& w) { w.app.ai().account_changed(); },
       "(no state)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LongWindow w;
    w.script_run({{"stdout", json::array()}});
    std::size_t spawned = 0;
    w.app.ai().spawn_stream = [&](const jobs::Args&, jobs::EventSender) {
      ++spawned;
      return Fallible<jobs::StreamJob>(Failure::of(FailureKind::not_started, "not started"));
    };
    w.open();
    w.planned();
    c.before(w);
    w.app.ai().confirm_start();
    c.meanwhile(w);
    tsm_desktop_test::finish_background_work();
    w.pass();
    EXPECT_EQ(spawned, 0u);
    EXPECT_EQ(w.ai().current ? (w.shown().error ? w.shown().error->text() : std::string()) : "(no state)", c.error);
    if (w.ai().current) {
      EXPECT_EQ(w.label("ai-error").toStdString(), c.error);
    }
    EXPECT_TRUE(w.tmp_files().empty());
    EXPECT_TRUE(w.app.ai().gate_open());
  }
}

TEST(LongRun, TypesettingRefusesLongRequestsAndSendsLongCardsToTheExport) {
  LongWindow w;
  AiState& state = tsm_desktop_test::state_of(w.app.ai());
  state.caps_requested = true;
  state.caps = ai::AiCaps{{100, 100, 100, 5}, 4};
  w.app.ai().open_panel();
  w.app.ai().set_tab(AiTab::typeset);
  w.pass();
  w.app.ai().typeset_hint_input()->set_text("\u6807\u9898\u5c45\u4e2d\u3002");
  w.click("ai-run");
  EXPECT_EQ(w.shown().error.value_or(i18n::Phrase()).text(), i18n::trf("ai.typeset_hint_too_long", {{"n", "5"}, {"max", "4"}}));
  EXPECT_FALSE(w.shown().running);

  // A long card is laid out on this computer through the export; nothing is sent.
  w.app.ai().typeset_hint_input()->set_text("");
  w.click("ai-run");
  EXPECT_TRUE(w.shown().long_typeset);
  EXPECT_FALSE(w.shown().running);
  EXPECT_TRUE(w.visible("ai-longts-export"));
  // Once the card is short again it can be typeset as ever.
  w.app.editor()->replace_all_as_one_edit("\u77ed\n");
  w.click("ai-run");
  EXPECT_FALSE(w.shown().long_typeset);
  EXPECT_TRUE(w.shown().running);
  EXPECT_TRUE(w.wait([&] { return w.ended(); }));
}

TEST(LongRun, StopKeepsWhatWasDone) {
  const std::string covered = i18n::trf("ai.partial_covered", {{"x", "5"}});
  const struct {
    const char* name;
    json stream;
    std::string cause;
  } cases[] = {
      {"a companion that answers the end of its input",
       {{"read_stdin", true}, {"stdout", {line(plan_event()), line(step_event(100)), line(made(true, "cancelled"))}}},
       std::string(i18n::tr("ai.cancelled_note"))},
      {"a companion that ignores it and is killed",
       {{"read_stdin", false}, {"stdout", {line(plan_event()), line(step_event(100))}}, {"hang", true}},
       std::string(i18n::tr("ai.interrupted"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LongWindow w;
    json stream = c.stream;
    // A companion that answers the end of its input waits to be let go, so that the stop under way
    // can be seen before its answer ends the run.
    if (stream["read_stdin"].get<bool>()) stream["delay_until"] = w.release.string();
    w.script_run(stream);
    w.open();
    w.started();
    // The card text waits for the companion in a file of the author's alone.
    const std::vector<std::string> files = w.tmp_files();
    ASSERT_EQ(files.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((tessomar_common::root() / "tmp" / files[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (!c.stream["read_stdin"].get<bool>()) {
      ASSERT_TRUE(w.wait([&] { return w.shown().progress && w.shown().progress->completed == 1; }));
      EXPECT_EQ(w.label("ai-progress-line").toStdString(),
                i18n::trf("ai.progress_line", {{"k", "1"}, {"n", "2"}, {"billed", "100"}}));
    }
    w.click("ai-cancel-long");
    // No engine that bills is in use: the texts say nothing of billing.
    EXPECT_EQ(w.app.toast().text.value_or(""), i18n::tr("ai.cancelling_unbilled"));
    EXPECT_FALSE(w.visible("ai-cancel-long"));
    EXPECT_EQ(w.label("ai-cancelling"), ui::trq("ai.cancelling_unbilled"));
    // A second stop changes nothing.
    tsm_desktop_test::toast_of(w.app).text.reset();
    w.app.ai().cancel_long();
    EXPECT_FALSE(w.app.toast().text);
    tsm_test::write_file(w.release, "");

    ASSERT_TRUE(w.wait([&] { return w.ended(); }));
    ASSERT_TRUE(w.shown().result) << w.shown().error.value_or(i18n::Phrase());
    EXPECT_EQ(w.shown().partial_notice, (ai::PartialNote{c.cause, covered}));
    EXPECT_EQ(w.label("ai-partial-note").toStdString(), c.cause + covered);
    EXPECT_TRUE(w.tmp_files().empty());
    // Accepting every suggestion of the part says how much of the card that part covers.
    w.click("ai-apply-all");
    EXPECT_EQ(w.label("ai-review-partial-note").toStdString(),
              std::string(i18n::tr("ai.apply_partial_note")) + covered);
  }
}

TEST(LongRun, StreamsThatEndBadlySayWhy) {
  const struct {
    const char* name;
    json stream;
    std::string error;
    bool partial;
  } cases[] = {
      {"crashed after a part", {{"stdout", {line(plan_event()), line(step_event(10))}}, {"signal", 9}},
       std::string(i18n::tr("ai.interrupted")), true},
      {"crashed before any part", {{"stdout", {line(plan_event())}}, {"signal", 9}},
       std::string(i18n::tr("ai.interrupted")), false},
      {"ended well without a result", {{"stdout", {line(plan_event()), line(step_event(10, false))}}},
       std::string(i18n::tr("ai.bad_response")), false},
      {"another plan", {{"stdout", {line(plan_event("plan-2")), line(made(true, "completed"))}}},
       std::string(i18n::tr("ai.plan_mismatch")), false},
      {"no plan fingerprint", {{"stdout", {line({{"event", "plan"}})}}}, std::string(i18n::tr("ai.plan_mismatch")),
       false},
      {"the companion's plan error", {{"stdout", {line({{"error", {{"code", "ai.plan_mismatch"}, {"message", "m"}}}})}}},
       std::string(i18n::tr("ai.plan_mismatch")), false},
      {"the companion's other error", {{"stdout", {line({{"error", {{"code", "ai.x"}, {"message", "M"}}}})}}}, "M",
       false},
      {"failed before any part", {{"stdout", {line(plan_event()), line([] {
                                                   json f = made(false, "failed");
                                                   f["error"] = {{"message", "net"}};
                                                   return f;
                                                 }())}}},
       i18n::trf("ai.failed_note", {{"e", "net"}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LongWindow w;
    json stream = c.stream;
    stream["read_stdin"] = false;
    w.script_run(stream);
    w.open();
    w.confirmed();
    ASSERT_TRUE(w.wait([&] { return w.ended(); }));
    EXPECT_FALSE(w.shown().progress);
    if (c.partial) {
      ASSERT_TRUE(w.shown().result);
      EXPECT_EQ(w.shown().partial_notice, (ai::PartialNote{c.error, i18n::trf("ai.partial_covered", {{"x", "5"}})}));
    } else {
      EXPECT_FALSE(w.shown().result);
      EXPECT_EQ(w.shown().error.value_or(i18n::Phrase()).text(), c.error);
      EXPECT_EQ(w.label("ai-error").toStdString(), c.error);
    }
    EXPECT_TRUE(w.tmp_files().empty());
  }
}

TEST(LongRun, CardSwitchKeepsTheRunAccountOrTargetChangeDropsIt) {
  // A run under way whose companion answers once the test lets it.
  const auto held_run = [](LongWindow& w) {
    w.script_run({{"read_stdin", false},
                  {"delay_until", w.release.string()},
                  {"stdout", {line(plan_event()), line(step_event(5)), line(made(true, "completed"))}}});
    w.open();
    w.started();
  };
  {
    LongWindow w;
    held_run(w);
    const std::string first = w.id("\u7532");
    w.writing("\u4e59", "\u4e59\u7684\u6b63\u6587\n");
    EXPECT_TRUE(w.shown().progress);
    tsm_test::write_file(w.release, "");
    ASSERT_TRUE(w.wait([&] { return w.ended(); }));
    EXPECT_TRUE(w.shown().result);
    EXPECT_EQ(w.shown().target_card, first);
  }
  {
    LongWindow w;
    held_run(w);
    w.app.ai().account_changed();
    EXPECT_FALSE(w.ai().current);
    EXPECT_TRUE(w.tmp_files().empty());
    // The companion still counts until it has ended.
    EXPECT_FALSE(w.app.ai().gate_open());
    tsm_test::write_file(w.release, "");
    EXPECT_TRUE(w.wait([&] { return w.ai().retiring.empty(); }));
  }
  {
    LongWindow w;
    held_run(w);
    w.shown().target_card = "another";
    tsm_test::write_file(w.release, "");
    ASSERT_TRUE(w.wait([&] { return w.ended(); }));
    EXPECT_FALSE(w.shown().progress);
    EXPECT_FALSE(w.shown().result);
    EXPECT_FALSE(w.shown().error);
    EXPECT_TRUE(w.tmp_files().empty());
  }
}

TEST(LongRun, CompanionThatWillNotEndIsCalledStuckAndReleasedByHand) {
  LongWindow w;
  w.script_run({{"stdout", json::array()}});
  // The stream is the test's own; its companion is never reaped.
  std::optional<jobs::EventSender> stream;
  w.app.ai().spawn_stream = [&](const jobs::Args&, jobs::EventSender events) {
    stream = events;
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    return Fallible<jobs::StreamJob>(jobs::StreamJob{
        jobs::JobHandle(std::move(events), std::make_shared<jobs::ChildSlot>(), std::make_shared<jobs::ReapLatch>()),
        jobs::Fd(ends[1])});
  };
  std::vector<std::pair<int, std::function<void()>>> looks;
  w.app.ai().release_timer = [&](int ms, std::function<void()> fire) { looks.emplace_back(ms, std::move(fire)); };
  w.open();
  w.started();
  stream->send(jobs::StreamEvent::Line(line(plan_event())));
  stream->send(jobs::StreamEvent::Line(line(step_event(7))));
  stream->send(jobs::StreamEvent::End(true));
  ASSERT_TRUE(w.wait([&] { return !w.shown().running && !looks.empty(); }));
  EXPECT_TRUE(w.shown().partial_notice);
  EXPECT_FALSE(w.app.ai().gate_open());

  // 0.2 + 0.4 + … + 12.8 s = 25.4 s: the look after that is the first to say so.
  int waited = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_FALSE(w.ai().retire_stuck) << waited;
    ASSERT_EQ(looks.size(), i + 1);
    waited += looks[i].first;
    looks[i].second();
    w.pass();
  }
  EXPECT_EQ(waited, 25400);
  EXPECT_TRUE(w.ai().retire_stuck);
  EXPECT_EQ(w.label("ai-retire-stuck"), ui::trq("ai.retire_stuck_unbilled"));
  w.click("ai-force-release");
  EXPECT_TRUE(w.app.ai().gate_open());
  EXPECT_FALSE(w.ai().retire_stuck);
  EXPECT_FALSE(w.visible("ai-force-release"));
  // The next look finds the run gone from the finishing ones and stops looking.
  looks[7].second();
  EXPECT_EQ(looks.size(), 8u);
}

}  // namespace
}  // namespace tsm_studio_test
