#pragma once
// The one toast of the window and the undo offer it carries.

#include <functional>
#include <optional>
#include <string>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

struct ToastState {
  // The text shown, bold markers removed; none while no toast is up.
  std::optional<std::string> text;
  // What taking the toast's undo offer runs, given by the feature that made the offer; empty while
  // the toast offers no undo.
  std::function<void()> undo_offer;
  // Bumped by every toast and dismissal, so only the newest toast's timer ends it.
  Generation generation = 0;
  bool is_error = false;
  bool copy_failed = false;
  // A write of the window's own bookkeeping failed and was told (`store_bookkeeping`); the next such
  // write that succeeds clears it.
  bool bookkeeping_unstored_told = false;
};

}  // namespace tessomar_desktop
