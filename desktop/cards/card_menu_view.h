#pragma once
// The card context menu ("card-menu") over a transparent full-window scrim ("menu-scrim"): the
// actions on one node of the card tree or on the project, in groups with separators between them,
// the status row of a card, and the merge of the multi-selection first when it is offered. The
// layer itself ("menu") holds the keyboard while the menu is open: arrow keys and Enter without a
// modifier go to `App::menu_key`, every other key is passed on.

#include <QWidget>

#include <vector>

#include "desktop/cards/node_action.h"
#include "desktop/look/theme.h"

class QFrame;
class QLabel;
class QVBoxLayout;

namespace tessomar_desktop {

class App;

class CardMenuView : public QWidget {
  Q_OBJECT
 public:
  CardMenuView(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void add_item(const App& app, const Palette& pal, NodeAction action, const std::string& node, bool highlighted);
  void add_status_row(const App& app, const std::string& card_id);
  void add_separator();

  // A row's label is elided only once the menu's width is known, which its widest row decides.
  struct RowText {
    QLabel* text;
    QString label;
    int chord_width;
  };

  App* app_;
  QWidget* scrim_;
  QFrame* box_;
  QVBoxLayout* column_;
  std::vector<RowText> row_texts_;
};

}  // namespace tessomar_desktop
