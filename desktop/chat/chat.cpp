/*
 * Connects the app's chat inputs to this feature and keeps its request generations: a changed
 * search text is stored as the history query, and entering the chat screen starts the history over
 * at offset 0.
 */
#include "desktop/chat/chat.h"

#include "desktop/app/app.h"
#include "desktop/components/text_input.h"

namespace tessomar_desktop::chat {

Chat::Chat(App& app) : Feature(app) {
  TextInput* search = app.inputs.chat_search_input;
  search_subscription_ =
      QObject::connect(search, &TextInput::changed, &app, [this, search] { search_changed(search->text()); });
  TextInput* question = app.inputs.chat_input;
  ask_subscription_ = QObject::connect(question, &TextInput::enter_pressed, &app, [this, question](bool modified) {
    if (modified) return;
    ask(question->text());
    this->app().notify();
  });
}

Chat::~Chat() {
  // Both connections have the app as their context object, so Qt would keep them after this
  // feature is gone; their handlers capture `this` and must be cut here.
  QObject::disconnect(search_subscription_);
  QObject::disconnect(ask_subscription_);
}

void Chat::drop_answer_in_flight() { state_.ask_generation += 1; }

void Chat::restart_history() {
  state_.history_generation += 1;
  state_.history_offset = 0;
}

void Chat::screen_changed(Screen /*from*/, Screen to) {
  // An older page of the history is dropped when it answers.
  if (to == Screen::chat) restart_history();
}

bool Chat::shows_window_dialog() const { return state_.clear_confirm_open; }

void Chat::search_changed(const std::string& text) {
  state_.history_query = text;
  state_.search_dirty = true;
}

// Asking comes with the chat page's conversation.
void Chat::ask(const std::string& /*question*/) {}

}  // namespace tessomar_desktop::chat
