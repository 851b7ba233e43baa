#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/overlays.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop::timeline {

void Timeline::add_to_window(Surfaces& /*window*/) {
  app().studio().before_card_change.listen([this] { auto_checkpoint(CheckpointReason::card_switch); });
  // The history panel is the card editor's, drawn there: it goes as the editor does and gives its
  // place to focus mode.
  app().frame().overlays().add({.ids = {kHistory}, .closes_off_text = true, .closes_in_focus = true});
}

}  // namespace tessomar_desktop::timeline
