#pragma once
// The window's text inputs. `App` makes the card editor and each feature makes those it owns when
// it is built, all through `App::make_input`: hidden children of the window that a view places when
// it draws them, each named by its spec. The window owns the widgets, so they outlive `App` only
// while the window does.

#include "desktop/components/text_input.h"

namespace tessomar_desktop {

// How one input is made.
struct InputSpec {
  // The object name, which tests find it by.
  const char* name;
  // The placeholder's text key, or null for none.
  const char* placeholder;
  TextInput::Mode mode;
  int min_rows = 1;
  int max_rows = 1;
  // The placeholder is set again after a language switch.
  bool follows_language = false;
  // What is typed shows as dots (TextInput::hide_typed_text).
  bool secret = false;
};

}  // namespace tessomar_desktop
