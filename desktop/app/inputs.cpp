// What the subscribed text inputs do on their events.

#include "desktop/app/app.h"

namespace tessomar_desktop {

void App::subscribe_inputs() {
  // One connection per input event; the card editor's belong to the save.
  subscriptions_.push_back(connect(inputs.tree_search_input, &TextInput::changed, this, [this] {
    set_tree_filters(inputs.tree_search_input->text(), cards.tree_status_filter);
    notify();
  }));
  subscriptions_.push_back(connect(inputs.tree_search_input, &TextInput::changed, this, [this] {
    set_tree_filters(inputs.tree_search_input->text(), cards.tree_status_filter);
    notify();
  }));
  subscriptions_.push_back(
      connect(inputs.rename_input, &TextInput::enter_pressed, this, [this] { commit_rename(); }));
  subscriptions_.push_back(connect(inputs.rename_input, &TextInput::blurred, this, [this] { commit_rename(); }));
}

}  // namespace tessomar_desktop
