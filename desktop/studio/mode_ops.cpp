// The toolbar's save indicator and whether the studio shows a card being written.

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

void Studio::click_save_indicator() {
  if (app().frame().state().mode == StudioMode::body) {
    app().flash(i18n::tr("toolbar.see_banner"));
    return;
  }
  app().frame().set_mode(StudioMode::body);
}

bool Studio::writing_file_card() const {
  return app().frame().state().mode == StudioMode::body && app().cards().editing_is_file();
}

}  // namespace tessomar_desktop::studio
