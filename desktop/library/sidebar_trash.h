#pragma once
// The deleted cards under the sidebar's trash node ("trash-items"): one row per card-trash entry
// ("trash-item<i>") with the card's name and a restore button ("trash-restore<i>") that shows only
// while the pointer is over its row and restores on the press. At most 240 px high; it scrolls.

#include <QScrollArea>

#include <string>
#include <vector>

#include "desktop/look/theme.h"

class QLabel;
class QVBoxLayout;

namespace tessomar_desktop {

class App;

class SidebarTrashList : public QScrollArea {
  Q_OBJECT
 public:
  SidebarTrashList(QWidget* parent, App& app);
  void render(const App& app);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_restore(QObject* row, bool shown);

  App* app_;
  QWidget* body_;
  QVBoxLayout* column_;
  // The entries the rows show, in order.
  std::vector<std::string> shown_;
  std::vector<QLabel*> restore_buttons_;
};

}  // namespace tessomar_desktop
