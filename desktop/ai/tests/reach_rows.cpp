// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// A run leaves its number in `retiring` until its companion has ended, so an empty set means no AI
// run is left behind. On a timeout the ASSERT returns from this helper only: settle() is skipped
// and the calling setup goes on.
void ai_wait_idle(ReachWindow& w) {
  // qWaitFor keeps the event loop turning between polls, which lets the end of a run reach the
  // window while this waits.
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.app.ai().state().retiring.empty(); }, 20000));
  w.settle();
}
// A check result shown, from a run on 甲.
void ai_check_result(ReachWindow& w) {
  // Open first, then run, then wait: the rows built on this click suggestion 0 at once, so the
  // result has to be there before the setup returns.
  ai_open(w);
  w.app.ai().run();
  ai_wait_idle(w);
}
void ai_typst_result(ReachWindow& w) {
  // The answer is laid down before run(), and the tab is chosen before run() as well, because the
  // run belongs to the tab shown when it starts.
  ai_open_answering(w, R"({"compiled":true,"typst":"= T"})");
  w.app.ai().set_tab(tessomar_desktop::ai::AiTab::typeset);
  w.app.ai().run();
  ai_wait_idle(w);
}
// A check run under way: the companion waits for a file that never comes.
void ai_running(ReachWindow& w) {
  w.writing("\u7532");
  // With the answer held back, the run stays open until the row itself stops it. For that reason
  // the setup only settles at the end; ai_wait_idle() would use up its whole 20 seconds here.
  w.answer("ai", "{}", w.env.tmp / "never");
  w.app.ai().open_panel();
  w.app.ai().run();
  w.settle();
}
// The run starts on the check tab and the coach tab is shown afterwards. The row that uses this
// clicks its way back and expects the check tab with the run still going.
void ai_running_elsewhere(ReachWindow& w) {
  ai_running(w);
  w.app.ai().set_tab(tessomar_desktop::ai::AiTab::coach);
  w.settle();
}
// The result belongs to 甲 while the editor has moved on to 乙, which is what makes the way back
// appear. The row then expects 甲 as the edited title.
void ai_result_elsewhere(ReachWindow& w) {
  ai_check_result(w);
  w.writing("\u4e59");
}
void ai_rerun_asked(ReachWindow& w) {
  ai_check_result(w);
  // The request only raises the question; the first result is still in place. Withdrawing keeps
  // that result, and confirming starts a second run, which is why the row expects a `run_counter`
  // of 2.
  w.app.ai().lifecycle_request(true);
  w.settle();
}
// The typesetting tab with a request typed in its box.
void ai_request_typed(ReachWindow& w) {
  ai_typeset_tab(w);
  w.app.ai().typeset_hint_input()->set_text("\u6807\u9898\u5c45\u4e2d");
  w.settle();
}
// The typesetting tab listing the request `p1` the companion keeps.
void ai_request_kept(ReachWindow& w) {
  using namespace std::chrono_literals;
  // Saved before the tab opens, so that the listing waited for below has something to find. The
  // arguments carry only the slug and the name; the text 内容 goes in as input, and the row that
  // fills the box expects exactly that text back.
  ASSERT_TRUE(tessomar_desktop::jobs::call(tessomar_desktop::ai::save_prompt_args("p1", "N"), {.limit = 60s, .input = std::string("\u5185\u5bb9"), .feed = tessomar_desktop::jobs::Feed::exact})
                  .ok());
  ai_typeset_tab(w);
  // The listing arrives in the background. `rows` is empty until one has been read, so it is
  // tested before its size, and `listing` must be off so that a list about to be replaced is not
  // taken for the final one.
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    const auto& p = w.app.ai().state().prompts;
    return !p.listing && p.rows && p.rows->size() == 1;
  }, 60000));
  w.settle();
}
// Needs a setup that has opened the panel, since `current` is dereferenced without a test. Hiding
// the panel keeps `current`, as the row that hides it by click checks.
const AiPanelState& ai_shown(ReachWindow& w) { return *w.app.ai().state().current; }
// A run that failed with the server's own words behind its plain line.
void ai_failed_with_detail(ReachWindow& w) {
  ai_open(w);
  // The failure is written straight into the state and no run takes place. A plain field write
  // tells nobody, so notify() has to follow before the window can show it.
  AiPanelState& shown = *tsm_desktop_test::state_of(w.app.ai()).current;
  shown.error = i18n::Phrase("HTTP 500");
  shown.error_detail = tessomar_desktop::ErrorDetail{i18n::Phrase("HTTP 500"), "{\"error\":\"model not loaded\"}"};
  w.app.notify();
  w.settle();
}
// The review status of the first suggestion of the shown result.
int ai_first_status(ReachWindow& w) {
  // A result must be present, because the optional is dereferenced before the kind is looked at. A
  // result of another kind or an empty list gives -1, which equals none of the statuses the rows
  // expect: 0 pending, 1 applied, 2 ignored.
  const auto* found = std::get_if<tessomar_desktop::ai::Suggestions>(&*ai_shown(w).result);
  return found != nullptr && !found->spans.empty() ? found->spans[0].status : -1;
}
// A check result with one suggestion ignored.
void ai_suggestion_ignored(ReachWindow& w) {
  ai_check_result(w);
  // Moves the first suggestion from status 0 to 2; the row that restores it expects 0 again.
  w.app.ai().ignore_span(0);
  w.settle();
}
// A check result with the pointer over its first row, which shows the never-again button.
void ai_row_hovered(ReachWindow& w) {
  ai_check_result(w);
  // The event is made by hand, so the row does not depend on where the real pointer is.
  // sendEvent() delivers it before returning and does not take ownership, so it can live on the
  // stack.
  QEnterEvent hover(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QApplication::sendEvent(w.find("ai-suggestion-0"), &hover);
  w.settle();
}
// A check result whose suggestion list has the keyboard.
void ai_list_focused(ReachWindow& w) {
  ai_check_result(w);
  // The window is made active first, because a widget gets the keyboard only inside the active
  // window. Without it the Down key of the row would not reach the list.
  QApplication::setActiveWindow(&w.window);
  w.find("ai-suggestions")->setFocus();
  w.settle();
}
// Stops at the question: `pending_review` holds the kind and no suggestion has changed yet. The
// rows then confirm or withdraw it by click, while ai_batch_done() confirms it in code.
void ai_batch_asked(ReachWindow& w, tessomar_desktop::ai::ReviewRequest kind) {
  ai_check_result(w);
  w.app.ai().review_request(kind);
  w.settle();
}
// A batch accept done, its undo offered.
void ai_batch_done(ReachWindow& w) {
  ai_batch_asked(w, tessomar_desktop::ai::ReviewRequest::accept_all);
  w.app.ai().review_confirm();
  // An accept goes through a call that ends later, so the undo can be relied on only once
  // `review_call` is empty. Ignoring all needs no such wait, and its row reads the status
  // directly.
  ASSERT_TRUE(QTest::qWaitFor([&w] { return !ai_shown(w).review_call; }, 20000));
  w.settle();
}
// A check result with a finding held back by the author's rules.
void ai_held_back(ReachWindow& w) {
  // One ordinary suggestion and one blocked finding come in the same answer, so the panel has a
  // normal list as well as the held-back part that the row unfolds.
  ai_open_answering(w, R"({"data":{"spans":[{"start":0,"end":1,"advice":"x"}],)"
                       R"("blockedByRules":[{"original":"a","advice":"b","rule":"r","intent":"protect"}]}})");
  w.app.ai().run();
  ai_wait_idle(w);
}
// The panel open beside 甲 with a companion that takes one character a call: 甲 is a long card.
void ai_long_card(ReachWindow& w) {
  w.writing("\u7532");
  auto& state = tsm_desktop_test::state_of(w.app.ai());
  // The limits are filled in and marked as requested before open_panel(), so the panel opens with
  // them already in place.
  state.caps_requested = true;
  state.caps = tessomar_desktop::ai::AiCaps{{1, 1, 1, 1}, std::nullopt};
  w.app.ai().open_panel();
  w.settle();
}
// The plan of 甲 waiting for the author's word.
void ai_long_planned(ReachWindow& w) {
  ai_long_card(w);
  // On a long card run() makes a plan first and stops at `confirm`; the parts are run only after
  // the author agrees. The plan is made in the background, hence the wait.
  w.app.ai().run();
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.app.ai().state().current->confirm.has_value(); }, 60000));
  w.settle();
}
// A long run of 甲 under way, two parts planned.
void ai_long_streaming(ReachWindow& w) {
  ai_long_card(w);
  AiPanelState& s = *tsm_desktop_test::state_of(w.app.ai()).current;
  // Running state without a run: run() is not called, so no real run can finish and clear
  // `progress` before the row clicks stop and reads `progress->stopping`.
  s.running = true;
  s.progress.emplace();
  s.progress->planned = 2;
  w.app.notify();
  w.settle();
}
void ai_long_typeset(ReachWindow& w) {
  ai_long_card(w);
  w.app.ai().set_tab(tessomar_desktop::ai::AiTab::typeset);
  // On the typesetting tab a long card is met with offers to export it or make a style, so there
  // is no result to wait for and settling is enough.
  w.app.ai().run();
  w.settle();
}
// A finished run whose companion has not ended for long.
void ai_slot_stuck(ReachWindow& w) {
  ai_long_card(w);
  auto& state = tsm_desktop_test::state_of(w.app.ai());
  // The number is put in by hand with no run behind it, so no ending run will take it out. The
  // gate can open in this row only through the release that is clicked.
  state.retiring.insert(99);
  state.retire_stuck = true;
  w.app.notify();
  w.settle();
}

}  // namespace

// Each row gives a name, a setup that leaves the window one step before the operation, the click
// or key that performs it, and a check of the outcome. Checks that depend on background work poll
// through ai_eventually(); the others read the state once after the action, so an operation that
// becomes asynchronous needs its check changed too.
std::vector<Row> ai_rows() {
  return {
      // The AI panel.
      {"open the AI panel from the editor header", card_in_editor, {.click = "aid-ai"},
       [](ReachWindow& w) { return w.shown("ai-panel") && w.shown("ai-run"); }},
      {"open the AI panel from the palette",
       [](ReachWindow& w) {
         // A card is opened before the palette, because the panel works beside a card. The row
         // clicks the first palette line, so the query must bring the panel's command to the top.
         w.writing("\u7532");
         palette_with(w, "tessomar ai");
       },
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.shown("ai-panel"); }},
      {"hide the AI panel", ai_open, {.click = "ai-close"},
       [](ReachWindow& w) { return !w.shown("ai-panel") && w.app.ai().state().current; }},
      {"hide the AI panel by key", ai_open, {.chord = QKeyCombination(Qt::Key_Escape)},
       [](ReachWindow& w) { return !w.shown("ai-panel"); }},
      {"show another AI tab", ai_open, {.click = "ai-tab-coach"},
       [](ReachWindow& w) { return ai_shown(w).tab == tessomar_desktop::ai::AiTab::coach; }},
      {"run the AI on the card", ai_open, {.click = "ai-run"},
       [](ReachWindow& w) {
         // The result is awaited first; the suggestion row is looked for only after that, since it
         // cannot be drawn earlier.
         return ai_eventually(w, [&w] { return ai_shown(w).result.has_value(); }) && w.shown("ai-suggestion-0");
       }},
      {"stop receiving an AI run", ai_running, {.click = "ai-stop-waiting"},
       [](ReachWindow& w) {
         // The gate opens only when the stopped run has let go, so it is awaited before the
         // message is read. The key is compared by its beginning, which leaves room for variants
         // of the same message.
         return ai_eventually(w, [&w] { return w.app.ai().gate_open(); }) &&
                ai_shown(w).error && ai_shown(w).error->key.starts_with("ai.stopped_done");
       }},
      {"show the AI tab at work", ai_running_elsewhere, {.click = "ai-show-running"},
       [](ReachWindow& w) { return ai_shown(w).tab == tessomar_desktop::ai::AiTab::check && w.shown("ai-running"); }},
      {"ask to run the AI again", ai_check_result, {.click = "ai-run-again"},
       [](ReachWindow& w) { return w.shown("ai-lifecycle-question"); }},
      {"clear an AI result", ai_check_result, {.click = "ai-clear-result"},
       [](ReachWindow& w) { return !ai_shown(w).result && w.shown("ai-intro"); }},
      {"withdraw the AI question", ai_rerun_asked, {.click = "ai-lifecycle-cancel"},
       [](ReachWindow& w) { return !w.shown("ai-lifecycle-question") && ai_shown(w).result; }},
      {"confirm the AI question", ai_rerun_asked, {.click = "ai-lifecycle-confirm"},
       [](ReachWindow& w) { return w.app.ai().state().run_counter == 2; }},
      {"go back to the card of an AI result", ai_result_elsewhere, {.click = "ai-return-target"},
       [](ReachWindow& w) { return editing_title(w) == "\u7532" && !w.shown("ai-other-card"); }},
      {"apply one AI suggestion", ai_check_result, {.click = "ai-apply-0"},
       [](ReachWindow& w) { return ai_first_status(w) == 1; }},
      {"ignore one AI suggestion", ai_check_result, {.click = "ai-ignore-0"},
       [](ReachWindow& w) { return ai_first_status(w) == 2; }},
      {"restore an ignored AI suggestion", ai_suggestion_ignored, {.click = "ai-restore-suggestion-0"},
       [](ReachWindow& w) { return ai_first_status(w) == 0; }},
      {"locate an AI suggestion in the card", ai_check_result, {.click = "ai-suggestion-0", .at = QPoint(3, 3)},
       [](ReachWindow& w) { return ai_shown(w).review_cursor == 0u; }},
      {"walk the AI suggestions by key", ai_list_focused, {.chord = QKeyCombination(Qt::Key_Down)},
       [](ReachWindow& w) { return ai_shown(w).review_cursor == 0u; }},
      {"never let the AI make a change again", ai_row_hovered, {.click = "ai-never-again-0"},
       [](ReachWindow& w) { return ai_eventually(w, [&w] { return !ai_shown(w).review_call && ai_first_status(w) == 2; }); }},
      {"ask to accept every AI suggestion", ai_check_result, {.click = "ai-apply-all"},
       [](ReachWindow& w) { return ai_shown(w).pending_review == tessomar_desktop::ai::ReviewRequest::accept_all; }},
      {"ask to ignore every AI suggestion", ai_check_result, {.click = "ai-ignore-all"},
       [](ReachWindow& w) { return ai_shown(w).pending_review == tessomar_desktop::ai::ReviewRequest::ignore_all; }},
      {"withdraw a batch of AI suggestions",
       [](ReachWindow& w) { ai_batch_asked(w, tessomar_desktop::ai::ReviewRequest::accept_all); },
       {.click = "ai-review-cancel"},
       [](ReachWindow& w) { return ai_shown(w).pending_review == tessomar_desktop::ai::ReviewRequest::none; }},
      {"accept every AI suggestion",
       [](ReachWindow& w) { ai_batch_asked(w, tessomar_desktop::ai::ReviewRequest::accept_all); },
       {.click = "ai-review-confirm"},
       [](ReachWindow& w) { return ai_eventually(w, [&w] { return !ai_shown(w).review_call && ai_first_status(w) == 1; }); }},
      {"ignore every AI suggestion",
       [](ReachWindow& w) { ai_batch_asked(w, tessomar_desktop::ai::ReviewRequest::ignore_all); },
       {.click = "ai-review-confirm"}, [](ReachWindow& w) { return ai_first_status(w) == 2; }},
      {"undo a batch of AI suggestions", ai_batch_done, {.click = "ai-review-undo"},
       [](ReachWindow& w) { return ai_first_status(w) == 0 && !ai_shown(w).review_undo; }},
      {"show the findings held back by rules", ai_held_back, {.click = "ai-blocked-toggle"},
       [](ReachWindow& w) { return w.shown("ai-blocked-line-0"); }},
      {"open what the server said behind an AI failure", ai_failed_with_detail, {.click = "ai-error-detail-toggle"},
       [](ReachWindow& w) { return w.shown("ai-error-detail"); }},
      {"show the Typst source of an AI result", ai_typst_result, {.click = "ai-typst-toggle"},
       [](ReachWindow& w) { return w.shown("ai-typst-source"); }},
      {"copy the Typst source of an AI result", ai_typst_result, {.click = "ai-copy-typst"},
       [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"fill the layout request from an example", ai_typeset_tab, {.click = "ts.eg_pie"},
       [](ReachWindow& w) { return w.app.ai().typeset_hint_input()->text() == i18n::tr("ts.eg_pie_text"); }},
      {"plan a long card", ai_long_card, {.click = "ai-run"},
       [](ReachWindow& w) {
         // The same wait as in ai_long_planned(), but here the click on the run button has to
         // bring the plan about, and the question must also be on screen.
         return ai_eventually(w, [&w] { return ai_shown(w).confirm.has_value(); }) && w.shown("ai-confirm");
       }},
      {"start the run of a long card", ai_long_planned, {.click = "ai-confirm-start"},
       [](ReachWindow& w) {
         // Both conditions are needed: a result seen while `running` is still set would not prove
         // that the whole run had ended.
         return ai_eventually(w, [&w] { return !ai_shown(w).running && ai_shown(w).result.has_value(); });
       }},
      {"put off the run of a long card", ai_long_planned, {.click = "ai-confirm-back"},
       [](ReachWindow& w) { return !ai_shown(w).confirm && !w.shown("ai-confirm"); }},
      {"stop the run of a long card", ai_long_streaming, {.click = "ai-cancel-long"},
       [](ReachWindow& w) { return ai_shown(w).progress->stopping && w.shown("ai-cancelling"); }},
      {"release a stuck AI slot", ai_slot_stuck, {.click = "ai-force-release"},
       [](ReachWindow& w) { return w.app.ai().gate_open() && !w.shown("ai-retire-stuck"); }},
      {"export a long card", ai_long_typeset, {.click = "ai-longts-export"}, export_shown},
      {"make a style for a long card", ai_long_typeset, {.click = "ai-longts-make-style"},
       [](ReachWindow& w) { return w.shown("paper-ai-go"); }},
      {"save the AI layout as a card", ai_typst_result, {.click = "ai-typeset-save"},
       [](ReachWindow& w) { return editing_title(w) == "\u7532\uff08\u6392\u7248\u7a3f\uff09" && ai_shown(w).saved_card; }},
      {"keep a layout request", ai_request_typed, {.click = "ts-prompt-save"},
       [](ReachWindow& w) {
         // Saving is followed by a fresh listing, so the row waits for that. A count of exactly
         // one holds only if no request was kept before this row began.
         return ai_eventually(w, [&w] {
           const auto& p = w.app.ai().state().prompts;
           return !p.listing && p.rows && p.rows->size() == 1;
         });
       }},
      {"fill the layout request from a kept one", ai_request_kept, {.click = "ts-prompt-p1"},
       [](ReachWindow& w) { return w.app.ai().typeset_hint_input()->text() == "\u5185\u5bb9"; }},
      {"delete a kept layout request", ai_request_kept, {.click = "ts-prompt-del-p1"},
       [](ReachWindow& w) {
         // Deleting writes first and lists again afterwards, so both flags must be off. `rows` has
         // to be present and empty: a listing that could not be read does not count as a deletion.
         return ai_eventually(w, [&w] {
           const auto& p = w.app.ai().state().prompts;
           return !p.writing && !p.listing && p.rows && p.rows->empty();
         });
       }},
  };
}

}  // namespace tsm_reach
