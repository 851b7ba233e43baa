#include "desktop/main/assembly.h"

#include "desktop/library/lifecycle_busy.h"
#include "desktop/session/session.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop {

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs) {
  auto app = std::make_unique<App>(window, std::move(prefs));
  App* a = app.get();

  session::Session& session_feature = app->hold(std::make_unique<session::Session>(*app), &App::Features::session);
  session_feature.save_editor = [a] { return a->ensure_saved(); };
  session_feature.long_action_refusal = [a](session::Attempt attempt, const std::string& path) {
    return library::session_refusal(*a, attempt, path);
  };
  session_feature.signed_in = [a] { return a->account.signed_in; };
  session_feature.open_card = [a](const std::string& id) { return a->select(id); };
  session_feature.offer_adoption = [a](const std::string& path, const session::Precheck& precheck) {
    a->open_init_confirm(path, precheck);
  };

  app->hold(std::make_unique<timeline::Timeline>(*app), &App::Features::timeline);
  return app;
}

}  // namespace tessomar_desktop
