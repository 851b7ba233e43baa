#pragma once
// The chat page: the turns of the open conversation and the history side bar with its search. The
// page follows its question input (Enter asks) and the history's search input.

#include <QMetaObject>

#include <string>

#include "desktop/app/feature.h"
#include "desktop/chat/chat_state.h"

namespace tessomar_desktop::chat {

class Chat : public Feature {
 public:
  explicit Chat(App& app);
  ~Chat() override;

  const ChatState& state() const { return state_; }

  // An answer still coming for the chat's earlier hits is dropped with them.
  void drop_answer_in_flight();
  // The history starts again from its first page; an older page still coming is dropped.
  void restart_history();

  // Entering the chat page reads the history from its first page.
  void screen_changed(Screen from, Screen to) override;
  // The confirmation of clearing the history keeps other overlays out.
  bool shows_window_dialog() const override;

 private:
  friend struct test_access::StateAccess;

  void search_changed(const std::string& text);
  void ask(const std::string& question);

  ChatState state_;
  QMetaObject::Connection search_subscription_;
  QMetaObject::Connection ask_subscription_;
};

}  // namespace tessomar_desktop::chat
