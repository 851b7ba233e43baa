#include "desktop/main/assembly.h"

#include "desktop/account/account.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/ai_result.h"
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

// The save answers what the window asks of the editor, and tells the previews of what its text
// did.
void connect_save(App& app, save::Save& save, exports::Exports& out, library::Library& library) {
  app.connect_save_editor([&save] { return save.ensure_saved(); });
  save.card_loaded = [&out] { out.after_editor_load(); };
  save.text_written = [&app, &out, &library] {
    out.book_changed();
    // The home and projects pages count the open project's words: a text written while they are
    // shown (a recovery answered there) is counted at once.
    const Screen shown = app.shell().state().screen;
    if (shown == Screen::home || shown == Screen::projects) library.refresh();
  };
}

// The cards open what they point to in the studio.
void connect_cards(cards::Cards& cards, wall::Wall& wall, exports::Exports& out, studio::Studio& desk) {
  cards.studio_facts = [&desk, &wall] {
    const StudioState& s = desk.state();
    return cards::Cards::StudioFacts{wall.state().folder_id, s.ref_switch_open};
  };
  cards.open_node = [&desk](const std::string& id) { return desk.select(id); };
  cards.scope_book_to = [&out](const std::optional<std::string>& id) { out.scope_book_to(id); };
  cards.open_ref_card = [&desk](const std::string& id) { desk.open_ref_card(id); };
}

// The search's hits go to the insert palette and the studio's find panel.
void connect_search(search::Search& search, studio::Studio& desk, palette::Palette& palettes) {
  search.hits_found = [&desk, &palettes](SearchSlot slot, std::vector<CorpusHit> hits) {
    if (slot == SearchSlot::palette) {
      palettes.show_palette_hits(std::move(hits));
    } else {
      desk.show_find_hits(std::move(hits));
    }
  };
  search.hits_dropped = [&desk, &palettes](SearchSlot slot) {
    switch (slot) {
      case SearchSlot::palette:
        palettes.drop_palette_hits();
        break;
      case SearchSlot::find:
        desk.drop_find_hits();
        break;
      case SearchSlot::chat:
        break;
    }
  };
}

// The window's own keys: Escape's walk over what the features added, and the undo of the window's
// last undoable step.
void register_keys(App& app) {
  using A = tessomar::Action;
  keys::Keys& keys = app.keys();
  keys.on(A::EscKey, [&app] { close_topmost(app); });
  keys.on(A::Undo, [&app] { app.do_undo(); });
}

}  // namespace

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  App& a = *app;
  keys::Keys& keys = a.hold(std::make_unique<keys::Keys>(a), &App::Features::keys);
  a.hold(std::make_unique<shell::Shell>(a), &App::Features::shell);
  a.hold(std::make_unique<frame::Frame>(a), &App::Features::frame);
  a.hold(std::make_unique<account::Account>(a), &App::Features::account);
  session::Session& opened = a.hold(std::make_unique<session::Session>(a), &App::Features::session);
  save::Save& save = a.hold(std::make_unique<save::Save>(a), &App::Features::save);
  cards::Cards& cards = a.hold(std::make_unique<cards::Cards>(a), &App::Features::cards);
  search::Search& search = a.hold(std::make_unique<search::Search>(a), &App::Features::search);
  wall::Wall& wall = a.hold(std::make_unique<wall::Wall>(a), &App::Features::wall);
  exports::Exports& out = a.hold(std::make_unique<exports::Exports>(a), &App::Features::exports);
  studio::Studio& desk = a.hold(std::make_unique<studio::Studio>(a), &App::Features::studio);
  a.hold(std::make_unique<timeline::Timeline>(a), &App::Features::timeline);
  library::Library& library = a.hold(std::make_unique<library::Library>(a), &App::Features::library);
  settings::Settings& settings = a.hold(std::make_unique<settings::Settings>(a), &App::Features::settings);
  a.hold(std::make_unique<analysis::Analysis>(a), &App::Features::analysis);
  a.hold(std::make_unique<ai::Ai>(a), &App::Features::ai);
  a.hold(std::make_unique<chat::Chat>(a), &App::Features::chat);
  cloud::Cloud& cloud = a.hold(std::make_unique<cloud::Cloud>(a), &App::Features::cloud);
  rooms::Rooms& rooms = a.hold(std::make_unique<rooms::Rooms>(a), &App::Features::rooms);
  update::Update& update = a.hold(std::make_unique<update::Update>(a), &App::Features::update);
  // A relaunch leaves through the one quit path.
  update.quit = [] { quit_application(); };
  update.hold_quit = [&a] { return hold_quit_once(a); };
  palette::Palette& palettes = a.hold(std::make_unique<palette::Palette>(a), &App::Features::palette);
  tray::Tray& tray = a.hold(std::make_unique<tray::Tray>(a), &App::Features::tray);
  tray.quit = [] {
    if (may_really_quit()) quit_application();
  };
  keys.studio_shown = [&desk] { return desk.shows_project(); };
  connect_cards(cards, wall, out, desk);
  library.backup_works_on = [&cloud](const std::string& path) { return cloud.backup_works_on(path); };
  library.book_created = [&cloud](const std::string& root) { cloud.auto_enroll_new_book(root); };
  library.projects_folder_moved = [&settings] { settings.show_projects_dir(); };
  opened.indexing = [&settings] { return settings.indexing(); };
  opened.indexing_began = [&settings](std::optional<i18n::Phrase> status) { settings.begin_indexing(std::move(status)); };
  opened.indexing_ended = [&settings](std::optional<i18n::Phrase> status) { settings.end_indexing(std::move(status)); };
  connect_save(a, save, out, library);
  connect_search(search, desk, palettes);
  opened.long_action_refusal = [&library](session::Attempt attempt, const std::string& path) {
    return library.session_refusal(attempt, path);
  };
  opened.open_card = [&desk](const std::string& id) { return desk.select(id); };
  opened.offer_adoption = [&library](const std::string& path, const session::Precheck& precheck) {
    library.offer_adoption(path, precheck);
  };
  opened.take_link = [&rooms](const std::string& link) { rooms.take_link_from_system(link); };
  // A book in a live session or a room sync is not put into or out of backup meanwhile.
  cloud.room_session_of = [&rooms](const std::string& path) { return rooms.session(path) != nullptr; };
  cloud.room_sync_of = [&rooms](const std::string& path) { return rooms.busy(path); };
  // A failed generation of a style says, as an AI run does, where the text went and what it cost.
  settings.ai_failure_text = [](const Failure& failure) {
    std::optional<std::string> bill;
    if (failure.raw) bill = ai::bill_line(ai::read_run_bill(0, *failure.raw));
    return bill ? failure.message + "\n" + *bill : failure.message;
  };
  register_keys(a);
  // The second step of the start: every feature is built, and each adds what it shows and handles.
  a.add_to_window();
  return app;
}

}  // namespace tessomar_desktop
