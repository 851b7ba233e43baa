#pragma once
// The chat page: a question is searched across every project by the companion, its hits become a
// turn of the open chat, the turn is stored in the chat history and an answer citing the hits
// streams into it; the history side bar pages, searches, opens, deletes and clears the stored
// chats. Every companion call runs off the UI thread; its answer finds its turn by the turn's key
// and is dropped when a newer request of its kind came since.
//
// The chat keeps its own search generation and cancel flag: no other search of the window cancels
// a question, and a question cancels no other search.

#include <QMetaObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "desktop/app/feature.h"
#include "desktop/chat/chat_calls.h"
#include "desktop/chat/chat_state.h"

namespace tessomar_desktop::chat {

// The companion's time limit for every chat call but the answer stream.
inline constexpr std::chrono::seconds kCallLimit{60};
// The answer stream's: a companion that keeps writing past it is stopped and reaped.
inline constexpr std::chrono::seconds kStreamLimit{600};
// How long the history search waits after the last change before it asks.
inline constexpr std::chrono::milliseconds kSearchPause{220};

class Chat : public Feature {
 public:
  explicit Chat(App& app);
  ~Chat() override;

  const ChatState& state() const { return state_; }

  // The ask road (chat_ops.cpp). Refused while all chats are being cleared; a blank question does
  // nothing. The question box is emptied.
  void ask(const std::string& question);
  // A new, empty chat: the turns go, a search in flight is dropped and killed.
  void new_chat();
  // Asks again for the answer of the turn at `index` (a failed answer's retry).
  void retry_answer(std::size_t index);

  // The history (history_ops.cpp).
  void reload_history();
  void search_changed(const std::string& text);
  void toggle_search();
  // A wheel event over the history list, `left` pixels from its end.
  void history_scrolled(int left);
  void open_session(const std::string& id);
  // A row's delete control asks first, since a deleted chat cannot be got back; the question's
  // delete button removes the chat and its cancel withdraws the question.
  void ask_remove_session(const std::string& id);
  void cancel_remove_session();
  void remove_session(const std::string& id);
  // Clearing all: the side bar's button (counts and opens the confirmation), the confirmation's
  // cancel, and its go button (inert until the count has arrived).
  void clear_pressed();
  void cancel_clear();
  void clear_all();

  // The page's own choices (chat_ops.cpp).
  void pick_filter(const std::optional<std::string>& project);
  void toggle_projects_expanded();
  void show_all_hits(std::size_t index);
  void toggle_cite(std::size_t index, std::uint64_t number);
  void copy_hit(std::size_t turn, std::size_t hit);
  void open_hit(std::size_t turn, std::size_t hit);
  // The thinking turn's way to sign in again.
  void go_sign_in();

  // What it shows over the window and what Escape closes of it.
  void add_to_window(Surfaces& window) override;
  // Entering the chat page reads the history from its first page.
  void screen_changed(Screen from, Screen to) override;
  // The confirmation of clearing the history keeps other overlays out.
  bool shows_window_dialog() const override;

  // How the history search's pause is scheduled; tests put a manual clock here.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> search_timer;

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* chat_search_input() const { return chat_search_input_; }
  TextInput* chat_input() const { return chat_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* chat_search_input_ = nullptr;
  TextInput* chat_input_ = nullptr;

  void take_search_result(Generation gen, const std::string& question, const std::optional<std::string>& scope,
                          Fallible<calls::Found> result);
  void record_turn(std::uint64_t key, const std::string& question, const std::string& said,
                   const std::vector<AskHit>& hits, const std::optional<std::string>& scope);
  void start_record(QueuedRecord record, std::optional<std::string> session);
  void ask_answer(std::uint64_t key);
  bool take_answer_event(std::uint64_t key, std::uint64_t generation, std::optional<jobs::StreamEvent> event);
  void maybe_record_answer(std::uint64_t key);
  void fetch_history(std::uint64_t offset);
  // A chat that is gone from the page: its turns, its id and its queued records.
  void forget_chat();
  void count_changed(std::uint64_t now, std::optional<std::uint64_t> expected);
  // The state changed: its change count moves and a pass is asked for.
  void state_changed();

  ChatState state_;
  QMetaObject::Connection search_subscription_;
};

}  // namespace tessomar_desktop::chat
