#pragma once
// The undo-merge question: the combined card was edited after combining, so before its sources
// come back the author chooses to keep the edited card beside them ("restore-keep"), let it go to
// the trash ("restore-discard"), or leave everything as it is ("restore-cancel"). Shown while
// `cards.merge_undo_card` is set.

#include <QWidget>

#include "desktop/components/modal.h"
#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
}  // namespace ui

class UndoMergeDialog : public ui::ModalView {
  Q_OBJECT
 public:
  UndoMergeDialog(QWidget* parent, App& app);
  void render(const App& app);

 private:
  QLabel* title_;
  QLabel* body_;
  QLabel* hint_;
  ui::ClickLabel* discard_;
  ui::ClickLabel* keep_;
  ui::ClickLabel* cancel_;
};

}  // namespace tessomar_desktop
