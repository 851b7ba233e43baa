// Card status and the popup menus of the window: opening, closing and the picks that live here.

#include <QApplication>
#include <QWidget>

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "project/status.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace {

// A draft and no status compare equal.
std::optional<std::string> compared(const std::optional<std::string>& status) {
  if (!status || *status == tessomar_project::status_word(tessomar_project::kDefaultStatus)) return std::nullopt;
  return status;
}

}  // namespace

void App::set_card_status(const std::string& id, const std::optional<std::string>& status) {
  const Card* c = session().card(id);
  const std::optional<std::string> current = c ? compared(c->status) : std::nullopt;
  if (current == compared(status)) {
    close_status_menu();
    return;
  }
  if (!session().project()) return;
  if (tessomar_common::Status written = session().project()->set_status(id, status); !written) {
    flash_err(i18n::trf("toast.status_set_failed", {{"e", written.error().message()}}));
    return;
  }
  session().reload();
  menus.close<StatusMenu>();
  if (status) {
    flash(i18n::trf("toast.status_set", {{"s", i18n::status_label(*status)}}));
  } else {
    flash(i18n::tr("toast.status_cleared"));
  }
}

void App::open_one_menu(OpenMenu menu) {
  menus.switcher_open = false;
  menus.open = std::move(menu);
  notify();
}

void App::open_menu(const std::optional<std::string>& id, float x, float y) {
  menus.switcher_open = false;
  menus.open = CardMenu{{x, y}, id, std::nullopt};
  QWidget* focused = QApplication::focusWidget();
  if (!focused || focused->objectName().toStdString() != menus.menu_focus.name) menus.focus_before_menu = focused;
  if (window_handle) {
    const QString name = QString::fromStdString(menus.menu_focus.name);
    if (auto* menu = window_handle->findChild<QWidget*>(name)) menu->setFocus();
  }
  notify();
}

void App::close_menu() {
  menus.close<CardMenu>();
  notify();
}

void App::dismiss_menu() {
  menus.open.reset();
  notify();
}

void App::open_status_menu(const std::string& id, float x, float y) { open_one_menu(StatusMenu{{x, y}, id}); }

void App::close_status_menu() {
  menus.close<StatusMenu>();
  notify();
}

void App::open_sort_menu(float x, float y) { open_one_menu(SortMenu{{x, y + 16}}); }

void App::open_cloud_menu(float x, float y) { open_one_menu(CloudMenu{{x, y + 16}}); }

void App::open_project_menu(const std::string& path, float x, float y) { open_one_menu(ProjectMenu{{x, y}, path}); }

void App::open_paper_tmpl_menu(float x, float y) { open_one_menu(TemplateMenu{{x, y + 16}}); }

void App::open_prose_font_menu(float x, float y) { open_one_menu(ProseFontMenu{{x, y + 16}}); }

}  // namespace tessomar_desktop
