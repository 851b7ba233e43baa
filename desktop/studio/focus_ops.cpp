// Focus mode: one card in the editor with nothing around it. Entering closes what competes with
// the text (the preview, the side panels, the history panel); leaving only brings the mode back.

#include "desktop/studio/overlay_lists.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

void Studio::enter_focus() {
  App& a = app();
  if (a.frame().state().mode != StudioMode::body || !a.cards().editing_is_file()) {
    a.flash(i18n::tr("toast.focus_need_card"));
    return;
  }
  if (!a.save().ensure_saved()) return;
  a.frame().enter_focus();
  a.exports().close_body_preview();
  a.editor()->move_caret_to_char(end_of_writing(a.editor()->text()));
  claim_side_panel();
  clear_ref_card();
}

void Studio::toggle_focus() {
  if (app().frame().state().focus_mode) {
    app().frame().exit_focus();
  } else {
    enter_focus();
  }
}

void Studio::claim_side_panel() {
  app().tell(&Feature::side_panel_claimed);
}

}  // namespace tessomar_desktop::studio
