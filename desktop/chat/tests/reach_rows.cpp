// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// The chat page, with a turn of five hits of two projects whose answer is staged.
tessomar_desktop::ChatState& chat_of(ReachWindow& w) { return tsm_desktop_test::state_of(w.app.chat()); }
// Entering comes before any staging, and the settling lets the page finish what it starts on entry
// before a row writes over its state.
void on_chat(ReachWindow& w) {
  w.app.shell().navigate(tessomar_desktop::Screen::chat);
  w.settle();
}
// Puts a finished turn straight into the state, so no question is sent. The answer decides what
// the turn offers: a citation to focus, a way out of a failure, or just its hits.
void chat_turn(ReachWindow& w, tessomar_desktop::chat::AnswerState answer) {
  on_chat(w);
  tessomar_desktop::chat::Turn t;
  t.question = "q";
  t.said = i18n::Phrase("s");
  for (int i = 0; i < 5; ++i) {
    tessomar_desktop::chat::AskHit h;
    h.card_id = "c" + std::to_string(i);
    // Hits c0 to c2 fall in A, c3 and c4 in B. Two projects give the filter rows something to
    // choose between, with B as chip 1, and five hits are more than the three shown at first, so
    // there is a button for the rest.
    h.project_name = i < 3 ? "A" : "B";
    // The citation row names its source as "/nowhere/A" with card "c0", so this path and the card
    // ids must stay in step with it.
    h.project_path = "/nowhere/" + h.project_name;
    h.title = "t";
    h.snippet = "s";
    t.hits.push_back(h);
  }
  t.answer = std::move(answer);
  // Without this a staged Answered turn carrying a turn id would count as an answer still to be
  // stored.
  t.answer_recorded = true;
  chat_of(w).turns.push_back(std::move(t));
  // Writing the state by hand tells no one, so the window has to be notified, then settled, before
  // the row's click can find the new widgets.
  w.app.notify();
  w.settle();
}
void chat_turn_plain(ReachWindow& w) { chat_turn(w, tessomar_desktop::chat::NoAnswer{}); }
// Adds one stored chat with the id "gone", which the deleting rows look for in remove_confirm.
// Those rows click index 0, so they count on this chat being the first in the list.
void chat_history(ReachWindow& w) {
  on_chat(w);
  chat_of(w).sessions.push_back({"gone", "t", "", 0, 0, 1});
  chat_of(w).history_total = 1;
  w.app.notify();
  w.settle();
}
// Stages the confirmation as it stands once the count has come back, here with 0 chats, so the
// cancelling and clearing rows need not wait for the counting.
void chat_clear_counted(ReachWindow& w) {
  on_chat(w);
  chat_of(w).clear_confirm_open = true;
  chat_of(w).clear_count = 0;
  w.app.notify();
  w.settle();
}

}  // namespace

// Each row holds a name, a staging step, the click or key chord under test, and a check of the
// result. The check has to be false after staging, or the row would pass even if the gesture did
// nothing.
std::vector<Row> chat_rows() {
  return {
      // The chat page.
      {"open the chat page", [](ReachWindow&) {}, {.click = "nav-corpus"},
       [](ReachWindow& w) {
         // Arriving is not enough: the keyboard focus must also land in the question box, so that
         // an author can type at once.
         return w.app.shell().state().screen == tessomar_desktop::Screen::chat &&
                QApplication::focusWidget() == w.app.chat().chat_input()->editor_widget();
       }},
      {"ask a question", [](ReachWindow& w) {
         on_chat(w);
         w.app.chat().chat_input()->set_text("\u96e8");
       }, {.click = "chat-send"}, [](ReachWindow& w) { return chat_of(w).turns.size() == 1; }},
      {"ask a question by Enter", [](ReachWindow& w) {
         on_chat(w);
         w.app.chat().chat_input()->set_text("\u96e8");
         // A key chord goes to the widget that has the focus, so the editor must hold it for
         // Return to send the question. The check also wants the box emptied.
         w.app.chat().chat_input()->editor_widget()->setFocus();
       }, {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Return)},
       [](ReachWindow& w) { return chat_of(w).turns.size() == 1 && w.app.chat().chat_input()->text().empty(); }},
      {"ask an example question", on_chat, {.click = "chat-try-0"},
       [](ReachWindow& w) { return chat_of(w).turns.size() == 1; }},
      {"begin a new chat", chat_turn_plain, {.click = "chat-new"}, [](ReachWindow& w) { return chat_of(w).turns.empty(); }},
      {"begin a new chat from the history", chat_turn_plain, {.click = "chat-hist-new"},
       [](ReachWindow& w) { return chat_of(w).turns.empty(); }},
      {"begin a new chat by Escape", chat_turn_plain, {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Escape)},
       [](ReachWindow& w) { return chat_of(w).turns.empty(); }},
      {"begin a new chat by Escape before the studio selection goes",
       [](ReachWindow& w) {
         // Selects two cards in the studio before going to the chat. One Escape must then clear
         // only the turns, so the check wants both cards still selected.
         tsm_desktop_test::state_of(w.app.cards()).multi_selected_ids = {w.id("\u4e59"), w.id("\u4e19")};
         chat_turn_plain(w);
       },
       {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Escape)},
       [](ReachWindow& w) { return chat_of(w).turns.empty() && w.app.cards().state().multi_selected_ids.size() == 2; }},
      {"show every hit of a turn", chat_turn_plain, {.click = "chat-more-0"},
       [](ReachWindow& w) { return chat_of(w).turns[0].show_all_hits; }},
      {"filter the hits by project", chat_turn_plain, {.click = "chat-proj-1"},
       [](ReachWindow& w) { return chat_of(w).filter_project == "B"; }},
      {"show every project", [](ReachWindow& w) {
         chat_turn_plain(w);
         // chat_turn has already notified the window by now, so the filter set after it needs its
         // own notify and settle before the chip for all projects is clicked.
         chat_of(w).filter_project = "B";
         w.app.notify();
         w.settle();
       }, {.click = "chat-proj-all"}, [](ReachWindow& w) { return !chat_of(w).filter_project; }},
      {"copy a hit", chat_turn_plain, {.click = "chat-copy-0"}, [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"open the card of a hit", chat_turn_plain, {.click = "chat-open-0"},
       [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"ask again for a failed answer",
       [](ReachWindow& w) { chat_turn(w, tessomar_desktop::chat::Failed{i18n::Phrase("m"), tessomar_desktop::chat::FailAction::retry}); },
       {.click = "chat-answer-exit-0"}, [](ReachWindow& w) { return chat_of(w).turns[0].stream_generation == 1; }},
      {"sign in again for an answer",
       [](ReachWindow& w) { chat_turn(w, tessomar_desktop::chat::Failed{i18n::Phrase("m"), tessomar_desktop::chat::FailAction::sign_in}); },
       {.click = "chat-answer-exit-0"},
       [](ReachWindow& w) { return w.app.shell().state().screen == tessomar_desktop::Screen::account; }},
      {"focus a citation",
       [](ReachWindow& w) { chat_turn(w, tessomar_desktop::chat::Answered{"[1]", {{1, "/nowhere/A", "c0"}}}); },
       {.click = "chat-answer-cites-0", .at = QPoint(6, 10)}, [](ReachWindow& w) { return chat_of(w).cite_focus.on; }},
      {"search the history", on_chat, {.click = "chat-hist-search"}, [](ReachWindow& w) { return chat_of(w).search_open; }},
      {"open a stored chat", chat_history, {.click = "chat-hist-0"},
       [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"ask before deleting a stored chat", [](ReachWindow& w) {
         chat_history(w);
         // The delete button is reached by hovering over its row, so an enter event is sent by
         // hand in place of a real pointer. sendEvent delivers it before returning and does not
         // take ownership, so a local event is enough.
         QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
         QApplication::sendEvent(w.find("chat-hist-0"), &enter);
       }, {.click = "chat-hist-rm-0"}, [](ReachWindow& w) { return chat_of(w).remove_confirm == "gone"; }},
      {"delete a stored chat", [](ReachWindow& w) {
         chat_history(w);
         // Naming the staged chat's id opens the yes or no choice directly, without the hover and
         // first click that the row above covers.
         chat_of(w).remove_confirm = "gone";
         w.app.notify();
         w.settle();
       }, {.click = "chat-hist-rm-yes-0"}, [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"keep a stored chat", [](ReachWindow& w) {
         chat_history(w);
         // The same opened choice, but here the answer is no: the check wants the pending id gone.
         chat_of(w).remove_confirm = "gone";
         w.app.notify();
         w.settle();
       }, {.click = "chat-hist-rm-no-0"}, [](ReachWindow& w) { return !chat_of(w).remove_confirm; }},
      {"load the history again", [](ReachWindow& w) {
         on_chat(w);
         // Stages a load that has ended badly: the gap is set and the loading flag is cleared, as
         // entering the page asks for the history. The click must remove the gap again.
         chat_of(w).history_gap = tessomar_desktop::HistoryGap{tessomar_desktop::HistoryGap::Kind::broken};
         chat_of(w).history_loading = false;
         w.app.notify();
         w.settle();
       }, {.click = "chat-hist-missing"}, [](ReachWindow& w) { return chat_of(w).history_gap.kind == tessomar_desktop::HistoryGap::Kind::none; }},
      {"count the chats to clear", chat_history, {.click = "chat-hist-clear"},
       [](ReachWindow& w) { return w.shown("chat-clear-box"); }},
      {"cancel clearing the chats", chat_clear_counted, {.click = "chat-clear-cancel"},
       [](ReachWindow& w) { return !w.shown("chat-clear-box"); }},
      {"cancel clearing by the backdrop", chat_clear_counted, {.click = "chat-clear-scrim", .at = QPoint(4, 4)},
       [](ReachWindow& w) { return !w.shown("chat-clear-box"); }},
      {"clear every chat", chat_clear_counted, {.click = "chat-clear-go"},
       [](ReachWindow& w) {
         // The clearing is the companion's: its answer closes the box and says how many went.
         const auto cleared = [&w] {
           // The check may run many times while waiting, so each run first lets the window take in
           // whatever has arrived.
           w.settle();
           return !w.shown("chat-clear-box") && w.app.toast().text.has_value();
         };
         // With w.started the answer may come later, so the check is repeated for up to 60
         // seconds; otherwise it is made once.
         return w.started ? QTest::qWaitFor(cleared, 60000) : cleared();
       }},
      {"reset the width of the history", [](ReachWindow& w) {
         on_chat(w);
         // Any width other than 248 will do: the double click must bring back 248, and starting
         // there would prove nothing.
         w.app.shell().set_chat_side_width(300);
         w.settle();
       }, {.click = "chat-side-resize-handle", .twice = true},
       [](ReachWindow& w) { return w.app.shell().look().chat_side_width == 248; }},
      {"collapse the history", on_chat, {.click = "chat-side-collapse"},
       [](ReachWindow& w) { return w.app.shell().look().chat_side_collapsed; }},
      {"expand the history", [](ReachWindow& w) {
         on_chat(w);
         // This is a toggle, so it counts on the side bar being expanded at the start; from a
         // collapsed one it would take away the button to be clicked.
         w.app.shell().toggle_chat_side_collapsed();
         w.settle();
       }, {.click = "chat-side-expand"}, [](ReachWindow& w) { return !w.app.shell().look().chat_side_collapsed; }},
  };
}

}  // namespace tsm_reach
