#include "desktop/main/assembly.h"

#include "desktop/account/account.h"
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

}  // namespace

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  App& a = *app;
  a.hold(std::make_unique<shell::Shell>(a), &App::Features::shell);
  connect_account(a, a.hold(std::make_unique<account::Account>(a), &App::Features::account));
  studio::Studio& desk = a.hold(std::make_unique<studio::Studio>(a), &App::Features::studio);
  desk.library_list = [&a] {
    return studio::Studio::LibraryList{&a.library.rows, &a.library.keys, a.library.rows_loading};
  };
  desk.read_library = [&a] { a.refresh_home(); };
  a.hold(std::make_unique<timeline::Timeline>(a), &App::Features::timeline);
  return app;
}

}  // namespace tessomar_desktop
