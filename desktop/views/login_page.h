#pragma once
// The sign-in page the window shows in place of the rail and the screens while no account is signed
// in: the brand block, a card with the reasons to sign in and the start button (or, once the
// companion has reported a device code, the code with its address and the two text buttons), and
// a footnote. It keeps no state: every pass derives Idle, Connecting or Code shown from `App`.

#include <QWidget>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"

class QLabel;
class QStackedWidget;
class QGraphicsOpacityEffect;

namespace tessomar_desktop {

class App;

class LoginPage : public QWidget {
  Q_OBJECT
 public:
  LoginPage(QWidget* parent, App& app);
  void render(App& app, const ui::Colours& pal);

 private:
  QLabel* badge_;
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* card_;
  QStackedWidget* card_pages_;
  std::array<QLabel*, 3> sell_text_;
  std::array<QLabel*, 3> sell_dot_;
  ui::ClickLabel* start_;
  QGraphicsOpacityEffect* start_fade_;
  QLabel* pending_label_;
  QLabel* code_;
  QLabel* uri_;
  ui::ClickLabel* open_browser_;
  ui::ClickLabel* cancel_;
  QLabel* footnote_;
};

}  // namespace tessomar_desktop
