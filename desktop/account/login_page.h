#pragma once
// The sign-in page the window shows in place of the rail and the screens while no account is signed
// in: the brand block, a card with the reasons to sign in and the start button (or, once the
// companion has reported a device code, the code with its address and the two text buttons; while
// connecting, the cancel under the start button), and a footnote. It keeps no state: every pass derives Idle, Connecting or Code shown from `App`.

#include <QWidget>

#include <array>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"

class QLabel;
class QVBoxLayout;

namespace tessomar_desktop {

class App;

class LoginPage : public QWidget {
  Q_OBJECT
 public:
  LoginPage(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  // The constructor's steps, top to bottom: the brand with the quote, then the card with the
  // sign-in's first state, the code's page and the buttons under either.
  QWidget* build_brand();
  QWidget* build_card(App& app);
  QWidget* build_idle(App& app);
  void build_code_page(App& app, QVBoxLayout* card_col);
  QLabel* badge_;
  QLabel* title_;
  QLabel* subtitle_;
  QLabel* quote_;
  QLabel* quote_source_;
  QWidget* card_;
  QWidget* idle_;
  QWidget* code_page_;
  std::array<QLabel*, 3> sell_text_;
  std::array<QLabel*, 3> sell_dot_;
  ui::ClickLabel* start_;
  QLabel* companion_problem_;
  QLabel* pending_label_;
  QLabel* code_;
  QLabel* uri_;
  // The open-browser button (with a code) and the cancel (with a code, and while connecting).
  QWidget* buttons_;
  ui::ClickLabel* open_browser_;
  ui::ClickLabel* cancel_;
  QLabel* footnote_;
};

}  // namespace tessomar_desktop
