#pragma once
// The find panel over the studio: the query, the three scope chips, the list of found places with
// the match marked, and a status line. Its keys reach `App::find_key` before the query field.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "desktop/components/overlay_frame.h"
#include "desktop/look/theme.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessomar_desktop {

class App;
namespace ui {
class ClickLabel;
}

class FindPanel : public OverlayFrame {
  Q_OBJECT
 public:
  FindPanel(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  QLabel* title_;
  QLabel* hint_;
  std::vector<ui::ClickLabel*> scopes_;
  QScrollArea* list_;
  QWidget* rows_box_;
  QVBoxLayout* rows_column_;
  std::vector<ui::ClickLabel*> rows_;
  QLabel* status_;
  // The open of the panel whose query was last selected.
  std::uint64_t selected_for_ = 0;
};

}  // namespace tessomar_desktop
