// Opening and revealing through the system, from the window.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/system_open.h"

namespace tessomar_desktop {

namespace shell {

// Failure is reported in two places with the same message: at once when revealable gives nothing,
// and after the background task when do_reveal returns false.
void Shell::reveal_path(const std::string& path) {
  std::optional<std::filesystem::path> item = revealable(path);
  if (!item) {
    app().flash_err(i18n::tr("toast.reveal_failed"));
    return;
  }
  app().run_in_background([how = system_opener(), item = *item] { return do_reveal(how, item); },
                          [](App& app, bool shown) {
                            if (!shown) app.flash_err(i18n::tr("toast.reveal_failed"));
                          });
}

void Shell::open_file_inside(const std::string& path, const std::vector<std::filesystem::path>& folders) {
  // A path that openable_inside turns down ends here without a message, and the result of do_open
  // is ignored too.
  std::optional<std::filesystem::path> file = openable_inside(path, folders);
  if (!file) return;
  app().run_in_background([how = system_opener(), file = *file] { return do_open(how, file); }, [](App&, bool) {});
}

void Shell::open_url(const std::string& address, const std::vector<std::filesystem::path>& folders,
                     std::function<void(App&, bool)> done) {
  // address and folders are copied into the task, because the caller's references may end before
  // it runs.
  app().run_in_background([how = system_opener(), address, folders] { return do_open_url(how, address, folders); },
                          [done = std::move(done)](App& app, bool opened) {
                            // done may be empty, and calling an empty std::function throws.
                            if (done) done(app, opened);
                          },
                          App::Runs::on_own_thread);
}

}  // namespace shell

}  // namespace tessomar_desktop
