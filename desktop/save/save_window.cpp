#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/save/recovery_offer_dialog.h"
#include "desktop/save/save.h"

namespace tessomar_desktop::save {

// Words a crash kept from their card, offered back when their project opens: the offer waits for
// one of its answers, so Escape passes it by.
void Save::add_to_window(Surfaces& window) {
  window.add(made_on_show<RecoveryOfferDialog>(
      {.name = "recovery offer", .band = SurfaceBand::offer, .shown = [](const App& a) { return !a.save().state().recovery_offers.empty(); }},
      [](RecoveryOfferDialog& d, const App& a, const Palette&) {
        if (!a.save().state().recovery_offers.empty()) d.render(a);
      }));
}

}  // namespace tessomar_desktop::save
