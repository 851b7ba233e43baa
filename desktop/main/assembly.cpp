#include "desktop/main/assembly.h"

#include "desktop/account/account.h"
#include "desktop/keys/keys.h"
#include "desktop/main/escape.h"
#include "desktop/save/stats.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop {

namespace {

void connect_account(App& app, account::Account& account) {
  account.profile_switched = [&app] {
    app.reset_home_cache();
    app.refresh_home();
    app.restore_profile_project();
  };
  // Whose words today are shown changes with who is signed in.
  account.signed_in_changed = [] { stats::invalidate(); };
  // A failed download of the embedding model may be tried again under the account now signed in.
  account.status_applied = [&app] { app.engines.embed_download_error.reset(); };
}

// Escape's chain, and the keys of the card tree and the projects, whose features are not classes of
// their own yet: registered here until they are.
void register_keys(App& app) {
  using A = tessomar::Action;
  keys::Keys& keys = app.keys();
  keys.on(A::EscKey, [&app] { close_topmost(app); });
  keys.on(A::OpenProject, [&app] { app.open_project_picker(); });
  keys.on(A::RefreshTree, [&app] { app.refresh_tree(); });
  keys.on(A::NewCard, [&app] { app.new_node_at({app.active_parent(), std::nullopt}, false); });
  keys.on(A::NewFolder, [&app] { app.new_node_at({app.active_parent(), std::nullopt}, true); });
  keys.on(A::RenameNode, [&app] { app.on_rename_node(app.keys().focus()); });
  keys.on(A::DeleteNode, [&app] {
    if (const std::optional<std::string> id = app.delete_target(app.keys().focus())) app.delete_node(*id);
  });
  for (const A move : {A::MoveNodeUp, A::MoveNodeDown}) {
    keys.on(move, [&app, down = move == A::MoveNodeDown] {
      if (const std::optional<std::string> id = app.reorder_target(app.keys().focus())) app.outline_move(*id, down);
    });
  }
  keys.on(A::PromoteNode, [&app] {
    if (const std::optional<std::string> id = app.reorder_target(app.keys().focus())) app.promote_node(*id);
  });
  keys.on(A::DemoteNode, [&app] {
    if (const std::optional<std::string> id = app.reorder_target(app.keys().focus())) app.demote_node(*id);
  });
  keys.on(A::NavBack, [&app] { app.nav_go(true); });
  keys.on(A::NavForward, [&app] { app.nav_go(false); });
}

}  // namespace

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  App& a = *app;
  keys::Keys& keys = a.hold(std::make_unique<keys::Keys>(a), &App::Features::keys);
  a.hold(std::make_unique<shell::Shell>(a), &App::Features::shell);
  connect_account(a, a.hold(std::make_unique<account::Account>(a), &App::Features::account));
  studio::Studio& desk = a.hold(std::make_unique<studio::Studio>(a), &App::Features::studio);
  desk.library_list = [&a] {
    return studio::Studio::LibraryList{&a.library.rows, &a.library.keys, a.library.rows_loading};
  };
  desk.read_library = [&a] { a.refresh_home(); };
  keys.studio_shown = [&desk] { return desk.shows_project(); };
  a.hold(std::make_unique<timeline::Timeline>(a), &App::Features::timeline);
  register_keys(a);
  return app;
}

}  // namespace tessomar_desktop
