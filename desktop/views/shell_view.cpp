#include "desktop/views/shell_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/look/assets.h"
#include "desktop/components/click_label.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text_input.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/chat/chat_page.h"
#include "desktop/account/account_page.h"
#include "desktop/cloud/backup_section.h"
#include "desktop/cloud/projects_parts.h"
#include "desktop/frame/frame.h"
#include "desktop/library/home_page.h"
#include "desktop/rooms/join_dialog.h"
#include "desktop/library/projects_page.h"
#include "desktop/settings/settings_page.h"
#include "desktop/update/update_row.h"
#include "desktop/views/studio_view.h"
#include "desktop/library/trash_page.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

namespace {

struct RailRow {
  Screen screen;
  const char* id;
  const char* icon;
  const char* label_key;
};

// The rail's items in Tab order.
constexpr std::array<RailRow, 5> kRail = {{
    {Screen::home, "nav-home", "icons/tessomar-home.svg", "screen.home"},
    {Screen::projects, "nav-projects", "icons/folder.svg", "screen.projects"},
    {Screen::studio, "nav-studio", "icons/tessomar-pencil.svg", "screen.studio"},
    {Screen::chat, "nav-corpus", "icons/tessomar-chat.svg", "screen.chat"},
    {Screen::settings, "nav-settings", "icons/settings.svg", "screen.settings"},
}};

struct PageRow {
  const char* id;
  int max_width;
  int gap;
  const char* title_key;
  const char* subtitle_key;  // null for none
};

// The page frame of each screen, in `Screen` order; the studio draws its own.
constexpr std::array<PageRow, 7> kPages = {{
    {"home", 880, 20, "screen.home", nullptr},
    {"projects", 880, 20, "screen.projects", nullptr},
    {"studio", 880, 20, "screen.studio", nullptr},
    {"chat", 880, 20, "screen.chat", nullptr},
    {"trash", 720, 18, "screen.trash", nullptr},
    {"settings", 880, 20, "settings.title", "settings.subtitle"},
    {"account", 680, 20, "account.title", "account.subtitle"},
}};

// The account button's label: the display name and the e-mail address, or the screen's name
// without an account record.
QString account_label(const App& app) {
  const std::optional<AccountStatus>& status = app.account().state().status;
  if (!status) return ui::trq("screen.account");
  return ui::qs(status->display_name() + " \u00b7 " + status->email);
}

}  // namespace

ShellView::ShellView(QWidget* parent, App& app)
    : QWidget(parent), app_(app), rail_(new QWidget(this)), badge_(new QLabel(rail_)), account_(new ui::ClickLabel(rail_, "nav-account")),
      pages_(new QStackedWidget(this)) {
  setObjectName("shell");
  theme::spread_sheet_over_children(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(build_rail());
  row->addWidget(build_pages(), 1);
}

QWidget* ShellView::build_rail() {
  QPointer<App> owner(&app_);
  rail_->setObjectName("nav-rail");
  rail_->setAttribute(Qt::WA_StyledBackground);
  rail_->setFixedWidth(76);
  auto* column = new QVBoxLayout(rail_);
  column->setContentsMargins(0, 14, 0, 14);
  column->setSpacing(6);
  column->setAlignment(Qt::AlignHCenter);

  badge_->setObjectName("brand-badge");
  ui::set_role(badge_, "rail-badge");
  badge_->setTextFormat(Qt::PlainText);
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setFixedSize(34, 34);
  column->addWidget(badge_, 0, Qt::AlignHCenter);
  column->addSpacing(8);

  add_rail_items(column);
  column->addStretch(1);

  account_->setAlignment(Qt::AlignCenter);
  account_->setFixedSize(34, 34);
  account_->setCursor(Qt::PointingHandCursor);
  ui::keyboard_button(
      account_, ui::trq("screen.account"), true,
      [owner] {
        // Under a dialog the rail takes no click: the dialog is finished or cancelled first.
        if (owner && !owner->shell().shell_held()) owner->shell().navigate(Screen::account);
      },
      ui::FocusFrom::tab_only);
  ui::text_tooltip(account_, [owner]() -> QString { return owner ? account_label(*owner) : QString(); },
                   ui::TooltipAt::beside);
  column->addWidget(account_, 0, Qt::AlignHCenter);
  // The avatar was made before the items; Tab reaches it after them, as it stands below them.
  QWidget::setTabOrder(items_.back().item, account_);
  return rail_;
}

void ShellView::add_rail_items(QVBoxLayout* column) {
  QPointer<App> owner(&app_);
  for (std::size_t i = 0; i < kRail.size(); ++i) {
    auto* item = new QWidget(rail_);
    item->setObjectName(kRail[i].id);
    item->setAttribute(Qt::WA_StyledBackground);
    item->setFixedWidth(56);
    item->setCursor(Qt::PointingHandCursor);
    auto* inner = new QVBoxLayout(item);
    inner->setContentsMargins(0, 8, 0, 8);
    inner->setSpacing(3);
    auto* icon = new QLabel(item);
    icon->setFixedSize(18, 18);
    auto* label = new QLabel(item);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    inner->addWidget(icon, 0, Qt::AlignHCenter);
    inner->addWidget(label, 0, Qt::AlignHCenter);
    const Screen target = kRail[i].screen;
    ui::keyboard_button(
        item, ui::trq(kRail[i].label_key), true,
        [owner, target] {
          if (owner && !owner->shell().shell_held()) owner->shell().navigate(target);
        },
        ui::FocusFrom::tab_only);
    items_[i] = {item, icon, label, std::nullopt};
    column->addWidget(item, 0, Qt::AlignHCenter);
  }
}

QWidget* ShellView::build_pages() {
  pages_->setObjectName("content");
  // Each page carries the theme's sheet: a page not shown is restyled when it is next shown.
  theme::spread_sheet_over_children(pages_);
  for (std::size_t i = 0; i < kPages.size(); ++i) {
    if (static_cast<Screen>(i) == Screen::studio) {
      // The studio holds more widgets than every other page together: made after the window has
      // shown (`studio()`), it leaves the start to draw the page the author sees first.
      pages_->addWidget(new QWidget(pages_));
      continue;
    }
    if (static_cast<Screen>(i) == Screen::chat) {
      chat_ = new ChatPage(pages_, app_);
      pages_->addWidget(chat_);
      continue;
    }
    frames_[i] = new ui::PageFrame(pages_, kPages[i].id, kPages[i].max_width, kPages[i].gap);
    headers_[i] = new ui::PageHeader(frames_[i]->body());
    frames_[i]->body()->layout()->addWidget(headers_[i]);
    pages_->addWidget(frames_[i]);
  }
  ui::PageFrame* home = frames_[static_cast<std::size_t>(Screen::home)];
  home_ = new HomePage(home->body(), app_, {join_from_home_action()});
  home->body()->layout()->addWidget(home_);
  ui::PageFrame* projects = frames_[static_cast<std::size_t>(Screen::projects)];
  projects_ = new ProjectsPage(projects->body(), app_, cloud::projects_page_parts());
  projects->body()->layout()->addWidget(projects_);
  ui::PageFrame* trash = frames_[static_cast<std::size_t>(Screen::trash)];
  trash_ = new TrashPage(trash->body(), app_);
  trash->body()->layout()->addWidget(trash_);
  ui::PageFrame* account = frames_[static_cast<std::size_t>(Screen::account)];
  account_page_ = new AccountPage(account->body(), app_);
  account->body()->layout()->addWidget(account_page_);
  ui::PageFrame* settings = frames_[static_cast<std::size_t>(Screen::settings)];
  settings_ = new SettingsPage(settings->body(), app_, {cloud::backup_section(), update::update_row()});
  settings->body()->layout()->addWidget(settings_);
  return pages_;
}

std::vector<std::function<void()>> ShellView::warm_up_steps(App& app) { return studio().warm_up_steps(app); }

StudioView& ShellView::studio() {
  if (studio_ == nullptr) {
    constexpr int kAt = static_cast<int>(Screen::studio);
    QWidget* stand_in = pages_->widget(kAt);
    const bool shown = pages_->currentIndex() == kAt;
    studio_ = new StudioView(pages_, app_);
    pages_->insertWidget(kAt, studio_);
    pages_->removeWidget(stand_in);
    delete stand_in;
    if (shown) pages_->setCurrentIndex(kAt);
  }
  return *studio_;
}

void ShellView::render(const App& app, const Palette& pal) {
  rail_->setVisible(!app.frame().state().focus_mode);
  badge_->setText(ui::trq("brand.badge"));

  const bool tab_stops = !app.shell().shell_covered();
  for (std::size_t i = 0; i < kRail.size(); ++i) {
    RailItem& r = items_[i];
    const bool active = app.shell().state().screen == kRail[i].screen;
    const Rgba colour = active ? pal.accent_ink : pal.ink_soft;
    ui::set_role(r.item, active ? "rail-item-on" : "rail-item");
    // Two Chinese characters at 10 px lose their strokes; they take 12 px in the same width.
    ui::set_role(r.label, i18n::EN.load() ? (active ? "rail-label-on-en" : "rail-label-en")
                                          : (active ? "rail-label-on-zh" : "rail-label-zh"));
    r.label->setText(ui::trq(kRail[i].label_key));
    if (r.icon_colour != colour) {
      r.icon_colour = colour;
      ui::set_pixmap(r.icon, icon_pixmap(kRail[i].icon, ui::qcolor(colour), 18));
    }
    r.item->setAccessibleName(r.label->text());
    ui::set_tab_stop(r.item, tab_stops, ui::FocusFrom::tab_only);
  }

  const bool on_account = app.shell().state().screen == Screen::account;
  account_->setText(app.account().state().status ? ui::qs(app.account().state().status->avatar_initial()) : QString("·"));
  ui::set_role(account_, on_account ? "rail-account-on" : "rail-account");
  account_->setAccessibleName(account_label(app));
  ui::set_tab_stop(account_, tab_stops, ui::FocusFrom::tab_only);

  const auto index = static_cast<std::size_t>(app.shell().state().screen);
  if (app.shell().state().screen == Screen::studio) studio();
  pages_->setCurrentIndex(static_cast<int>(index));
  const bool page_changed = std::exchange(keyboard_page_, index) != index;
  if (app.shell().state().screen == Screen::studio) {
    studio_->render(app, pal);
    return;
  }
  if (app.shell().state().screen == Screen::chat) {
    chat_->render(app, pal);
    return;
  }
  const PageRow& page = kPages[index];
  // The trash page's title counts what it lists.
  const QString title = app.shell().state().screen == Screen::trash
                            ? ui::qs(i18n::trf("trash.page_title", {{"n", std::to_string(trash_total(app))}}))
                            : ui::trq(page.title_key);
  headers_[index]->render(title, page.subtitle_key ? ui::trq(page.subtitle_key) : QString());
  if (app.shell().state().screen == Screen::home) home_->render(app);
  if (app.shell().state().screen == Screen::projects) projects_->render(app, pal);
  if (app.shell().state().screen == Screen::trash) trash_->render(app, pal);
  if (app.shell().state().screen == Screen::settings) settings_->render(app, pal);
  if (app.shell().state().screen == Screen::account) account_page_->render(app, pal);
  // The keyboard never stays with the page left nor goes nowhere. On the projects page the author
  // types to find a project, so it goes to the search field; nothing on the other pages waits for
  // typing, so it rests on the page itself (a control the switch handed it to may be rebuilt under
  // it), where the window's keys and Tab start from. The studio and the chat place it themselves.
  if (page_changed) {
    QWidget* search = app.library().projects_search_input()->editor_widget();
    QWidget* home = app.shell().state().screen == Screen::projects && search->isVisibleTo(this) ? search : frames_[index];
    home->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace tessomar_desktop
