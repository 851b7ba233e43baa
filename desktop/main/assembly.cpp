/*
 * Builds the application object on a given window and ties its features together. Each feature is
 * created with a reference to the App and handed to it for keeping, in a fixed order; save, update
 * and tray are also held by name here, because callbacks are hung on them or call them. Through
 * those callbacks the updater and the tray reach the quit path, and the window reaches the save.
 * The keys are registered once the features are in place, and a last call lets the features add
 * themselves to the window.
 */
#include "desktop/main/assembly.h"

#include "desktop/account/account.h"
#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/chat/chat.h"
#include "desktop/cloud/cloud.h"
#include "desktop/frame/frame.h"
#include "desktop/keys/keys.h"
#include "desktop/library/library.h"
#include "desktop/main/escape.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/search/search.h"
#include "desktop/save/stats.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/open_urls.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/timeline.h"
#include "desktop/palette/palette.h"
#include "desktop/tray/tray.h"
#include "desktop/update/update.h"
#include "desktop/wall/wall.h"
#include "desktop/main/quit_gate.h"

namespace tessomar_desktop {

namespace {

// The window's own keys: Escape's walk over what the features added, and the undo of the window's
// last undoable step.
void register_keys(App& app) {
  using A = tessomar::Action;
  keys::Keys& keys = app.keys();
  // An Escape that finds nothing open is dropped: the result is not looked at.
  keys.on(A::EscKey, [&app] { close_topmost(app); });
  keys.on(A::Undo, [&app] { app.do_undo(); });
}

}  // namespace

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  // The callbacks below capture this reference; it outlives the return, since moving the
  // unique_ptr leaves the App where it is.
  App& a = *app;
  a.hold(std::make_unique<keys::Keys>(a), &App::Features::keys);
  a.hold(std::make_unique<shell::Shell>(a), &App::Features::shell);
  a.hold(std::make_unique<frame::Frame>(a), &App::Features::frame);
  a.hold(std::make_unique<account::Account>(a), &App::Features::account);
  a.hold(std::make_unique<session::Session>(a), &App::Features::session);
  save::Save& save = a.hold(std::make_unique<save::Save>(a), &App::Features::save);
  a.hold(std::make_unique<cards::Cards>(a), &App::Features::cards);
  a.hold(std::make_unique<search::Search>(a), &App::Features::search);
  a.hold(std::make_unique<wall::Wall>(a), &App::Features::wall);
  a.hold(std::make_unique<exports::Exports>(a), &App::Features::exports);
  a.hold(std::make_unique<studio::Studio>(a), &App::Features::studio);
  a.hold(std::make_unique<timeline::Timeline>(a), &App::Features::timeline);
  a.hold(std::make_unique<library::Library>(a), &App::Features::library);
  a.hold(std::make_unique<settings::Settings>(a), &App::Features::settings);
  a.hold(std::make_unique<analysis::Analysis>(a), &App::Features::analysis);
  a.hold(std::make_unique<ai::Ai>(a), &App::Features::ai);
  a.hold(std::make_unique<chat::Chat>(a), &App::Features::chat);
  a.hold(std::make_unique<cloud::Cloud>(a), &App::Features::cloud);
  a.hold(std::make_unique<rooms::Rooms>(a), &App::Features::rooms);
  update::Update& update = a.hold(std::make_unique<update::Update>(a), &App::Features::update);
  // A relaunch leaves through the one quit path.
  update.quit = [] { quit_application(); };
  // Handed over apart from quit, because quit_application does not ask the gate itself. True means
  // a backup step is still running and the quit has to wait.
  update.hold_quit = [&a] { return hold_quit_once(a); };
  a.hold(std::make_unique<palette::Palette>(a), &App::Features::palette);
  tray::Tray& tray = a.hold(std::make_unique<tray::Tray>(a), &App::Features::tray);
  tray.quit = [] {
    // A false answer ends this request. A held backup step quits by itself later; after a failed
    // save a second Quit gets past the save, as long as the failure is still recorded.
    if (may_really_quit()) quit_application();
  };
  // The window asks the save for the editor's text to be on disk.
  a.connect_save_editor([&save] { return save.ensure_saved(); });
  register_keys(a);
  // The second step of the start: every feature is built, and each adds what it shows and handles.
  a.add_to_window();
  return app;
}

}  // namespace tessomar_desktop
