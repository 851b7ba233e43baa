#pragma once
// Shared rooms: the rooms of the library, the join dialog and the live sessions.

#include "desktop/app/feature.h"
#include "desktop/rooms/rooms_state.h"

namespace tessomar_desktop::rooms {

class Rooms : public Feature {
 public:
  explicit Rooms(App& app) : Feature(app) {}

  const RoomsState& state() const { return state_; }

  // The home page's join action for an empty library: an empty join dialog, not while a
  // typesetting dialog is open.
  void join_from_home();
  // Ends every live session (the application quits).
  void stop_all_sessions();
  // The account was left: every live session ends, and the join dialog, the share records with
  // their busy marks and the invite links go; answers still on their way are dropped.
  void forget_account();

  // The join dialog covers the shell.
  bool covers_shell() const override { return state_.join.has_value(); }

 private:
  friend struct test_access::StateAccess;

  RoomsState state_;
};

}  // namespace tessomar_desktop::rooms
