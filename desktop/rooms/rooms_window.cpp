#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/frame/frame.h"
#include "desktop/rooms/join_dialog.h"
#include "desktop/rooms/rooms.h"
#include "desktop/rooms/rooms_menus.h"
#include "desktop/rooms/share_dialog.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::rooms {

void Rooms::add_to_window(Surfaces& window) {
  App& a = app();
  // The companion answered a sign-out: the share panel closes, whether it succeeded or not.
  a.account().logout_answered.listen([this] { close_share(); });
  a.session().take_link.answer([this](const std::string& link) { take_link_from_system(link); });
  // A book in a live session or a room sync is not put into or out of backup meanwhile.
  Requests& asked = a.frame().requests();
  asked.room_session_on.answer([this](const std::string& path) { return session(path) != nullptr; });
  asked.room_sync_on.answer([this](const std::string& path) { return busy(path); });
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
