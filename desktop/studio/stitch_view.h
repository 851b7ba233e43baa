#pragma once
// The stitch view: the work as the typeset book it will become. A status line with the way back to
// the whole work and, for long books, jumps to the first and the last page; the notice that the
// chosen part is gone and the whole work is shown, and the notice of cards the typesetting left
// out; then the pages with their link areas, or, with no pages, why not.

#include <QWidget>

#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
class TypesetPages;
}  // namespace ui

class StitchView : public QWidget {
  Q_OBJECT
 public:
  StitchView(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // The typeset pages, where the author reads and scrolls the book.
  QWidget* pages() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_notes();
  QLabel* line_;
  ui::ClickLabel* whole_;
  ui::ClickLabel* first_;
  ui::ClickLabel* last_;
  QLabel* scope_gone_;
  QLabel* skipped_;
  ui::TypesetPages* pages_;
  QLabel* message_;
};

}  // namespace tessomar_desktop
