// Focus mode: one card in the editor with nothing around it. Entering closes what competes with
// the text (the preview, the side panels, the history panel); leaving only brings the mode back.
// Also the editor view's other switch, the front-matter panel of the preview.

#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

void App::enter_focus() {
  if (studio.mode != StudioMode::body || !editing_is_file()) {
    flash(i18n::tr("toast.focus_need_card"));
    return;
  }
  if (!ensure_saved()) return;
  studio.mode_before_focus = studio.mode;
  studio.focus_mode = true;
  close_body_preview();
  inputs.editor->move_caret_to_char(tessomar_common::utf8::count_chars(inputs.editor->text()));
  // The figures are worked out again when the panel next opens.
  analysis().close_panel();
  clear_ref_card();
  ai().close_panel();
  if (studio.overlay == StudioOverlay::history) studio.overlay = StudioOverlay::none;
  notify();
}

void App::toggle_focus() {
  if (studio.focus_mode) {
    exit_focus();
  } else {
    enter_focus();
  }
}

void App::toggle_front_matter() {
  editor.frontmatter_open = !editor.frontmatter_open;
  notify();
}

}  // namespace tessomar_desktop
