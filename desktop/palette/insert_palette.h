#pragma once
// The insert palette over the studio: its query, a line on the search across projects, and the
// rows of cards to quote. Only the rows in view are widgets: a large book offers thousands of
// cards, so a fixed set of rows is filled with the targets the list is scrolled to. Its keys reach
// the studio before the query field.

#include <QWidget>

#include <array>
#include <cstddef>

#include "desktop/app/app_types.h"
#include "desktop/components/overlay_frame.h"
#include "desktop/look/theme.h"

class QLabel;
class QScrollBar;

namespace tessomar_desktop {

class App;
namespace ui {
class ClickLabel;
class ElidedLabel;
}  // namespace ui

class InsertPalette : public OverlayFrame {
  Q_OBJECT
 public:
  InsertPalette(QWidget* parent, App& app);
  void render(const App& app);

  // Every row is this tall, which is what lets only the rows in view be built.
  static constexpr int kRowHeight = 54;
  // The rows the list shows at once.
  static constexpr std::size_t kRowsInView = 6;

 private:
  struct Row {
    ui::ClickLabel* frame;
    QLabel* chip;
    ui::ElidedLabel* title;
    ui::ElidedLabel* excerpt;
    QLabel* action;
  };
  // Fills the rows from the first target in view.
  void fill_rows(const App& app);

  App& app_;
  QLabel* title_;
  QLabel* hint_;
  QLabel* state_line_;
  QWidget* results_;
  QScrollBar* scroll_;
  QLabel* empty_;
  std::array<Row, kRowsInView> rows_{};
  Generation scroll_applied_ = 0;
  Generation focus_applied_ = 0;
};

}  // namespace tessomar_desktop
