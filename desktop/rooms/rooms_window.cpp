#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/rooms/join_dialog.h"
#include "desktop/rooms/rooms.h"
#include "desktop/rooms/rooms_menus.h"
#include "desktop/rooms/share_dialog.h"

namespace tessomar_desktop::rooms {

void Rooms::add_to_window(Surfaces& window) {
  add_rooms_menus(window, app());
  // Joining a shared book needs a signed-in author.
  window.add(made_on_show<JoinDialog>(
      {.name = "join",
       .band = SurfaceBand::page,
       .shown = [](const App& a) { return a.account().state().signed_in && a.rooms().state().join.has_value(); },
       .escape = [](App& a) { a.rooms().close_join(); }},
      [](JoinDialog& d, const App& a, const Palette& pal) { d.render(a, pal); }));
  window.add(made_on_show<ShareDialog>(
      {.name = "share",
       .shown = [](const App& a) { return a.rooms().state().share_target.has_value(); },
       .escape = [](App& a) { a.rooms().close_share(); }},
      [](ShareDialog& d, const App& a, const Palette& pal) { d.render(a, pal); }));
}

}  // namespace tessomar_desktop::rooms
