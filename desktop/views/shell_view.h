#pragma once
// The window shell under the overlays: the navigation rail (unless focus mode hides it) and the page
// of the current screen: the studio, the chat page, a page in its frame, or the empty page frame of
// a screen whose page is not built yet.

#include <QStackedWidget>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/page.h"
#include "desktop/look/theme.h"

class QLabel;
class QVBoxLayout;

namespace tessomar_desktop {

class AccountPage;
class App;
class ChatPage;
class HomePage;
class ProjectsPage;
class SettingsPage;
class StudioView;
class TrashPage;

class ShellView : public QWidget {
  Q_OBJECT
 public:
  ShellView(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // The steps that warm the pages up ahead of their first show; asking for them makes the studio.
  std::vector<std::function<void()>> warm_up_steps(App& app);
  // The studio's page, made on the first need.
  StudioView& studio();

 private:
  // The constructor's steps: the rail with the badge, one item per screen and the account's
  // avatar, each item taking the author to its screen; then the stack of pages.
  QWidget* build_rail();
  void add_rail_items(QVBoxLayout* column);
  QWidget* build_pages();
  struct RailItem {
    QWidget* item;
    QLabel* icon;
    QLabel* label;
    std::optional<Rgba> icon_colour;
  };
  App& app_;
  QWidget* rail_;
  QLabel* badge_;
  std::array<RailItem, 5> items_;
  ui::ClickLabel* account_;
  QStackedWidget* pages_;
  std::array<ui::PageFrame*, 7> frames_{};
  std::array<ui::PageHeader*, 7> headers_{};
  StudioView* studio_ = nullptr;
  ChatPage* chat_ = nullptr;
  HomePage* home_;
  ProjectsPage* projects_;
  TrashPage* trash_;
  SettingsPage* settings_;
  AccountPage* account_page_;
  // The screen whose page was shown last, to tell when another one is.
  std::optional<std::size_t> keyboard_page_;
};

}  // namespace tessomar_desktop
