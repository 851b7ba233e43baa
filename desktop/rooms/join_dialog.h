#pragma once
// The join dialog over the window: the author pastes an invitation link (or confirms one the system
// handed over, with what the companion read from it), may name the book to be made, and joins. A
// click on the dark scrim "jc-scrim" closes it; the box "join-box" takes every click inside it.

#include <QWidget>

#include "desktop/library/home_page.h"
#include "desktop/look/theme.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
}

// The home page's way into this dialog, among the actions of an empty library.
HomeAction join_from_home_action();

class JoinDialog : public QWidget {
  Q_OBJECT
 public:
  JoinDialog(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place_box();

  QWidget* scrim_;
  QWidget* box_;
  QScrollArea* scroll_;
  QWidget* content_;
  QLabel* title_;
  QLabel* hint_;
  QWidget* facts_;
  QLabel* who_;
  QLabel* server_outside_;
  QLabel* room_;
  QLabel* server_inside_;
  QLabel* owner_;
  QWidget* link_row_;
  QLabel* link_label_;
  QLabel* link_hint_;
  QWidget* title_row_;
  QLabel* title_label_;
  QLabel* title_hint_;
  QWidget* details_row_;
  ui::ClickLabel* details_;
  QWidget* problem_row_;
  QLabel* problem_;
  QWidget* footer_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* go_;
};

}  // namespace tessomar_desktop
