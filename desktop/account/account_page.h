#pragma once
// The account page, under the page header: the loading card while no account record is held, else
// the account card with the round avatar, the display name, the e-mail address and the sign-out
// link, drawn at half opacity while a device sign-in runs. It keeps no state of its own.

#include <QWidget>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"

class QGraphicsOpacityEffect;
class QLabel;

namespace tessomar_desktop {

class App;

class AccountPage : public QWidget {
  Q_OBJECT
 public:
  AccountPage(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  QWidget* loading_;
  QLabel* loading_text_;
  QWidget* card_;
  QLabel* avatar_;
  ui::ElidedLabel* name_;
  ui::ElidedLabel* email_;
  QWidget* actions_;
  ui::ClickLabel* logout_;
  QGraphicsOpacityEffect* logout_opacity_;
};

}  // namespace tessomar_desktop
