// Writes PNG pictures of the AI panel beside a card for a person to look at, in both languages:
// the check tab before a run, a check result from the stand-in's proofreading checker with its
// suggestion rows, an offline polish and a server's error with its detail opened, the analysis report of the stand-in and a fuller one (grouped imagery with a
// "+4" chip, a group without a header), the typesetting result with its source shown, and the
// typesetting form with a request typed and two saved requests; of long cards, the plan waiting for
// the author's word, a streamed run's progress and its stopping, a partial result with its note and
// its accept-all confirmation, a finished run stuck in its slot, and the typesetting card of a long
// card; and the review of a check result (applied, ignored and located rows, the never-again
// button, held-back findings, the accept-all confirmation). Not a test; run by hand:
//   ai_shots <output folder>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include "common/tests/support.h"
#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

namespace {

// 今天我们去公园,天气很好。 / 这是我的的书。 / 他说“我们走吧。
constexpr const char* kCard =
    "\xe4\xbb\x8a\xe5\xa4\xa9\xe6\x88\x91\xe4\xbb\xac\xe5\x8e\xbb\xe5\x85\xac\xe5\x9b\xad,\xe5\xa4\xa9\xe6\xb0\x94\xe5\xbe\x88"
    "\xe5\xa5\xbd\xe3\x80\x82\n\n\xe8\xbf\x99\xe6\x98\xaf\xe6\x88\x91\xe7\x9a\x84\xe7\x9a\x84\xe4\xb9\xa6\xe3\x80\x82\n\n"
    "\xe4\xbb\x96\xe8\xaf\xb4\xe2\x80\x9c\xe6\x88\x91\xe4\xbb\xac\xe8\xb5\xb0\xe5\x90\xa7\xe3\x80\x82\n";

// A report with every part: twelve emotions (eight capsules and "+4"), two season words, an item of
// an empty system (a group without a header), counts above and below 2.
constexpr const char* kReport =
    R"({"data":{"rhythm":{"sentences":12,"avgLen":18.25,"longRatio":0.334,"shortRatio":0.125},"imagery":[)"
    R"({"word":"\u6101","system":"emotion","category":"\u60b2","count":3},)"
    R"({"word":"\u6708","system":"kigo","category":"\u79cb","count":2},)"
    R"({"word":"\u559c","system":"emotion","category":"\u4e50","count":1},)"
    R"({"word":"\u6012","system":"emotion","category":"\u6012","count":4},)"
    R"({"word":"\u60e7","system":"emotion","category":"\u60e7","count":1},)"
    R"({"word":"\u6068","system":"emotion","category":"\u6068","count":2},)"
    R"({"word":"\u601d","system":"emotion","category":"\u601d","count":1},)"
    R"({"word":"\u60a6","system":"emotion","category":"\u4e50","count":1},)"
    R"({"word":"\u54c0","system":"emotion","category":"\u60b2","count":5},)"
    R"({"word":"\u6028","system":"emotion","category":"\u6068","count":1},)"
    R"({"word":"\u6094","system":"emotion","category":"\u6094","count":1},)"
    R"({"word":"\u6127","system":"emotion","category":"\u6127","count":2},)"
    R"({"word":"\u5f39\u7434\u7684\u4eba","system":"emotion","category":"x","count":1},)"
    R"({"word":"\u96ea","system":"kigo","category":"\u51ac","count":1},)"
    R"({"word":"\u96fe","system":"","category":"\u5929","count":2}],)"
    R"("styleSummary":"\u53e5\u5b50\u77ed\u800c\u5feb\uff0c\u60c5\u7eea\u8d77\u4f0f\u5927\u3002"}})";

bool run_tab(App& app, ai::AiTab tab) {
  app.ai().set_tab(tab);
  app.ai().run();
  return QTest::qWaitFor([&] { return app.ai().state().retiring.empty(); }, 60000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;
  const std::filesystem::path root = shots.env.tmp / "\xe9\x9b\xa8\xe5\xa4\x9c";  // 雨夜
  if (!tessomar_project::Project::write_scaffold(root, "\xe9\x9b\xa8\xe5\xa4\x9c")) return 1;
  tsm_test::write_file(root / "\xe5\x85\xac\xe5\x9b\xad.md", kCard);  // 公园.md
  MainWindow window(QString("Tessomar"), [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1400, 900));
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  const Card* card = tsm_desktop_test::card_titled(app, "\xe5\x85\xac\xe5\x9b\xad");
  // The card list is read again after an edit, so only the id is kept.
  const std::string card_id = card != nullptr ? card->id : std::string();
  if (card == nullptr || !app.studio().select(card_id)) return 1;
  app.frame().set_mode(StudioMode::body);
  auto shoot = [&](const QString& name) {
    // What was staged through a reference kept since counts as a change, so the body is built afresh.
    tsm_desktop_test::state_of(app.ai());
    tsm_desktop_test::save_window(window, out + "/" + name + ".png");
  };
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const QString lang = en ? "en" : "zh";
    tsm_desktop_test::state_of(app.ai()) = AiState{};
    app.ai().open_panel();
    shoot("ai-intro-" + lang);
    if (!run_tab(app, ai::AiTab::check)) return 1;
    shoot("ai-check-" + lang);
    // Polishing with no engine named: an offline result that says so; then a server's error with
    // its own words opened under the plain line.
    if (!run_tab(app, ai::AiTab::coach)) return 1;
    shoot("ai-coach-offline-" + lang);
    {
      AiPanelState& shown = *tsm_desktop_test::state_of(app.ai()).current;
      shown.result.reset();
      shown.error = i18n::Phrase::of("said.engine_http", {i18n::Phrase::arg("status", "500")});
      shown.error_detail = ErrorDetail{*shown.error, R"({"error":{"message":"model not loaded","type":"server_error"}})", true};
      app.notify();
      shoot("ai-error-detail-" + lang);
    }
    app.ai().set_tab(ai::AiTab::check);
    // Reviewing the suggestions: one applied, one ignored, one located with the pointer over it
    // (its never-again button shown), a finding held back by a rule shown in its open box; then
    // the accept-all confirmation.
    {
      AiPanelState& shown = *tsm_desktop_test::state_of(app.ai()).current;
      auto& found = std::get<ai::Suggestions>(*shown.result);
      found.blocked = {ai::Blocked{"\u516c\u56ed", "\u82b1\u56ed", "\u522b\u6539\u5730\u540d", 0},
                       ai::Blocked{"\u201c\u6211\u4eec\u201d", "", "\u53e3\u8bed", 1}};
      shown.blocked_open = ai::blocked_fingerprint(found.blocked);
      app.notify();
      if (found.spans.size() >= 3) {
        app.ai().apply_span(0);
        app.ai().ignore_span(1);
        app.ai().review_locate(2);
      }
      window.root().pass(app);
      if (QWidget* row = window.findChild<QWidget*>("ai-suggestion-2")) {
        QEnterEvent hover(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QApplication::sendEvent(row, &hover);
      }
      shoot("ai-review-" + lang);
      app.ai().review_request(ai::ReviewRequest::accept_all);
      shoot("ai-review-confirm-" + lang);
      app.ai().review_cancel();
    }
    {
      AiState& state = tsm_desktop_test::state_of(app.ai());
      AiPanelState& shown = *state.current;
      shown.partial_notice = ai::PartialNote{std::string(i18n::tr("ai.cancelled_note")),
                                             i18n::trf("ai.partial_imagery", {{"n", "2"}}) + "\u00b7" +
                                                 i18n::trf("ai.partial_covered", {{"x", "1200"}})};
      app.notify();
      shoot("ai-partial-" + lang);
      // Accepting the rest of a partial result says again what the result covers.
      app.ai().review_request(ai::ReviewRequest::accept_all);
      shoot("ai-partial-confirm-" + lang);
      app.ai().review_cancel();
      shown.partial_notice.reset();
      shown.result.reset();
      shown.confirm = ai::AiConfirm{card_id, "", "fp", 12840, 5, 38200};
      app.notify();
      shoot("ai-confirm-" + lang);
      shown.confirm.reset();
      shown.running = true;
      shown.progress.emplace();
      shown.progress->planned = 5;
      shown.progress->completed = 2;
      shown.progress->billed = 1234567;
      app.notify();
      shoot("ai-progress-" + lang);
      shown.progress->stopping = true;
      app.notify();
      shoot("ai-stopping-" + lang);
      shown.progress.reset();
      shown.running = false;
      state.retiring.insert(999);
      state.retire_stuck = true;
      app.notify();
      shoot("ai-stuck-" + lang);
      state.retiring.erase(999);
      state.retire_stuck = false;
      app.notify();
    }
    if (!run_tab(app, ai::AiTab::analyze)) return 1;
    shoot("ai-analyze-" + lang);
    const auto real_call = app.ai().call_companion;
    app.ai().call_companion = [](const jobs::Args&, const std::string&, const SharedFlag&) {
      return Fallible<jobs::Value>(*tessomar_common::strict_json::parse(kReport));
    };
    app.ai().lifecycle_request(true);
    app.ai().lifecycle_confirm();
    if (!QTest::qWaitFor([&] { return app.ai().state().retiring.empty(); }, 60000)) return 1;
    shoot("ai-report-" + lang);
    app.ai().call_companion = real_call;
    if (!run_tab(app, ai::AiTab::typeset)) return 1;
    app.ai().toggle_source();
    shoot("ai-typeset-" + lang);
    tsm_desktop_test::state_of(app.ai()).current->long_typeset = true;
    app.notify();
    shoot("ai-longts-" + lang);
    tsm_desktop_test::state_of(app.ai()).current->long_typeset = false;
    // The typesetting form with a request typed and two saved requests beside the examples.
    tsm_desktop_test::state_of(app.ai()).prompts.rows = std::vector<ai::PromptRow>{
        {"ts-1765950000-007", "\u628a\u6807\u9898\u5c45\u4e2d", "\u628a\u6807\u9898\u5c45\u4e2d", {}},
        {"ts-1765950000-123", "\u2026\u6807\u9898\u5c45\u4e2d\u5e76\u653e\u5927\u5230\u4e8c\u5341\u56db\u78c5",
         "\u6807\u9898\u5c45\u4e2d\u5e76\u653e\u5927\u5230\u4e8c\u5341\u56db\u78c5", {"typeset"}}};
    app.ai().lifecycle_request(false);
    app.ai().lifecycle_confirm();
    app.ai().typeset_hint_input()->set_text("\u6b63\u6587\u7528\u5b8b\u4f53");
    app.notify();
    shoot("ai-requests-" + lang);
    app.ai().typeset_hint_input()->set_text("");
  }
  return 0;
}
