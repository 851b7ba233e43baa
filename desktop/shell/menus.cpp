// Card status and the popup menus of the window: opening, closing and the picks that live here.

#include <QApplication>
#include <QWidget>

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace {

constexpr std::string_view kDraft = "草稿";

// "草稿" and no status compare equal.
std::optional<std::string> compared(const std::optional<std::string>& status) {
  if (!status || *status == kDraft) return std::nullopt;
  return status;
}

MenuAnchor opened_at(std::optional<std::string> target, float x, float y) {
  return MenuAnchor{true, std::move(target), x, y};
}

}  // namespace

void App::set_card_status(const std::string& id, const std::optional<std::string>& status) {
  const Card* c = card(id);
  const std::optional<std::string> current = c ? compared(c->status) : std::nullopt;
  if (current == compared(status)) {
    close_status_menu();
    return;
  }
  if (!project) return;
  if (tessomar_common::Status written = project->set_status(id, status); !written) {
    flash_err(i18n::trf("toast.status_set_failed", {{"e", written.error().message()}}));
    return;
  }
  reload();
  status_menu = MenuAnchor{};
  if (status) {
    flash(i18n::trf("toast.status_set", {{"s", i18n::status_label(*status)}}));
  } else {
    flash(i18n::tr("toast.status_cleared"));
  }
}

void App::open_menu(const std::optional<std::string>& id, float x, float y) {
  switcher_open = false;
  trash_menu.reset();
  menu_cursor.reset();
  card_menu = opened_at(id, x, y);
  QWidget* focused = QApplication::focusWidget();
  if (!focused || focused->objectName().toStdString() != menu_focus.name) focus_before_menu = focused;
  if (window_handle) {
    if (auto* menu = window_handle->findChild<QWidget*>(QString::fromStdString(menu_focus.name))) menu->setFocus();
  }
  notify();
}

void App::close_menu() {
  card_menu = MenuAnchor{};
  menu_cursor.reset();
  notify();
}

void App::open_status_menu(const std::string& id, float x, float y) {
  switcher_open = false;
  card_menu = MenuAnchor{};
  trash_menu.reset();
  status_menu = opened_at(id, x, y);
  notify();
}

void App::close_status_menu() {
  status_menu = MenuAnchor{};
  notify();
}

void App::open_sort_menu(float x, float y) {
  switcher_open = false;
  card_menu = MenuAnchor{};
  status_menu = MenuAnchor{};
  cloud_menu = MenuAnchor{};
  sort_menu = opened_at(std::nullopt, x, y + 16);
  notify();
}

void App::open_cloud_menu(float x, float y) {
  switcher_open = false;
  card_menu = MenuAnchor{};
  status_menu = MenuAnchor{};
  sort_menu = MenuAnchor{};
  trash_menu.reset();
  cloud_menu = opened_at(std::nullopt, x, y + 16);
  notify();
}

void App::open_paper_tmpl_menu(float x, float y) {
  switcher_open = false;
  card_menu = MenuAnchor{};
  status_menu = MenuAnchor{};
  sort_menu = MenuAnchor{};
  trash_menu.reset();
  paper_template_menu = opened_at(std::nullopt, x, y + 16);
  notify();
}

void App::open_prose_font_menu(float x, float y) {
  switcher_open = false;
  card_menu = MenuAnchor{};
  status_menu = MenuAnchor{};
  sort_menu = MenuAnchor{};
  trash_menu.reset();
  paper_template_menu = MenuAnchor{};
  prose_font_menu = opened_at(std::nullopt, x, y + 16);
  notify();
}

void App::pick_sort(std::uint8_t order) {
  browser.sort = order;
  projects_page = 0;
  sort_menu = MenuAnchor{};
  trash_menu.reset();
  notify();
}

void App::pick_pdf_template(const std::string& name) {
  if (name != book_template) {
    book_template = name;
    (void)tessomar_workspace::pref_set("pdf_template", name);
  }
  const bool was_open = paper_template_menu.open;
  paper_template_menu = MenuAnchor{};
  if (was_open) notify();
}

}  // namespace tessomar_desktop
