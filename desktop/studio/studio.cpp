// The studio's construction, the text inputs it follows, and what it does on the window's events:
// another project installed or dropped, a fresh card list, code's edits of the editor's text.

#include "desktop/studio/studio.h"

#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::studio {

namespace {

// An unset id is left alone and the session is not asked; an id whose card the session no longer
// finds is reset.
void clear_if_gone(std::optional<std::string>& id, const App& app) {
  if (id && app.session().card(*id) == nullptr) id.reset();
}

}  // namespace

Studio::Studio(App& app) : Feature(app) {
  find_input_ = app.make_input({"find_input", "find.placeholder", TextInput::Mode::single_line});
  ref_switch_input_ = app.make_input({"ref_switch_input", "ref.switch_placeholder", TextInput::Mode::single_line});
  // The query goes into state_ before search_find_again() runs, since that call is passed nothing.
  subscriptions_.push_back(QObject::connect(find_input_, &TextInput::changed, &app, [this] {
    // Plain app() would name the constructor's parameter here, hence this->.
    App& a = this->app();
    state_.find_query = find_input_->text();
    search_find_again();
    a.notify();
  }));
  subscriptions_.push_back(QObject::connect(ref_switch_input_, &TextInput::changed, &app, [this] {
    state_.ref_switch_query = ref_switch_input_->text();
    this->app().notify();
  }));
  register_keys();
}

// The connections have the app as context object, not the studio, so without this Qt would keep
// them and call lambdas whose this is gone.
Studio::~Studio() {
  for (const QMetaObject::Connection& subscription : subscriptions_) QObject::disconnect(subscription);
}

void Studio::reset_for_project() {
  clear_ref_card();
}

void Studio::on_cards_replaced() {
  const App& a = app();
  clear_if_gone(state_.ref_card_id, a);

  // Holds both when no card was set and when the line above has just reset it, so the picker never
  // stays open without its card.
  if (!state_.ref_card_id) {
    state_.ref_card_text.clear();
    state_.ref_switch_open = false;
    state_.ref_switch_query.clear();
  } else if (const Card* ref = a.session().card(*state_.ref_card_id)) {
    // The stored text is replaced only when the fresh one differs.
    if (tessomar_common::SharedText text = a.session().text_of(*ref); text != state_.ref_card_text) state_.ref_card_text = text;
  }
}

void Studio::after_editor_edit() { app().frame().return_focus_to_writing(); }

}  // namespace tessomar_desktop::studio
