/*
 * Builds the feature's text inputs and resets its state at two moments: an empty join dialog being
 * opened from the home page, and the account being left. Both raise generation numbers, which
 * makes work begun under the old state recognisable as stale.
 */
#include "desktop/rooms/rooms.h"

#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/settings/settings.h"

namespace tessomar_desktop::rooms {

Rooms::Rooms(App& app) : Feature(app) {
  join_link_input_ = app.make_input(
      {"join_link_input", "join.link_placeholder", TextInput::Mode::single_line, 1, 1, true});
  invite_link_field_ = app.make_input({"invite_link_field", nullptr, TextInput::Mode::single_line});
  join_title_input_ = app.make_input(
      {"join_title_input", "join.title_placeholder", TextInput::Mode::single_line, 1, 1, true});
}

void Rooms::join_from_home() {
  App& a = app();
  // The typesetting dialogs hold text the author is writing; the join dialog would cover them.
  if (a.settings().typesetting_dialog_open()) return;
  state_.join_generation += 1;
  state_.join = JoinCollab{};
  a.rooms().join_link_input()->clear();
  a.rooms().join_title_input()->clear();
  changed();
}

void Rooms::forget_account() {
  // Sessions leave the map first, so events their children still send match no entry and change
  // nothing.
  stop_all_sessions();
  state_.session_generation += 1;
  state_.join.reset();
  state_.join_generation += 1;
  state_.collab_status.clear();
  state_.collab_busy.clear();
  state_.invite_links.clear();
  state_.room_write_generation += 1;
  live_notice_.reset();
  changed();
}

}  // namespace tessomar_desktop::rooms
