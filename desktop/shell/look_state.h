#pragma once
// How the window looks and is laid out: the theme, the prose layout and font, the side panels'
// widths and the scale of the screen it is on. Read from the preferences when the shell is built.

#include <cstdint>
#include <optional>

#include "desktop/app/app_types.h"
#include "desktop/look/font_register.h"
#include "desktop/look/layout_prefs.h"

namespace tessomar_desktop {

struct LookState {
  ThemeKind theme = ThemeKind::paper;
  ProseLayout prose;
  Generation prose_generation = 0;
  // A prose layout chosen but not yet handed to the store (its delayed write has not come).
  bool prose_unwritten = false;
  bool show_rule_lines = true;
  // Device pixels per logical pixel of the screen the window is on, as of the last render pass.
  float scale_factor = 1.0f;

  float sidebar_width = 248;
  bool sidebar_collapsed = false;
  Generation sidebar_width_generation = 0;
  float chat_side_width = 248;
  bool chat_side_collapsed = false;
  Generation chat_side_width_generation = 0;
  // The distance from the pointer to the dragged edge, recorded on the first move after a press.
  std::optional<float> width_drag_offset;

  ProseFonts prose_fonts;
  FontDatabase font_database = qt_font_database();
};

}  // namespace tessomar_desktop
