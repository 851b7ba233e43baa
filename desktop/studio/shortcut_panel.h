#pragma once
// The keyboard-shortcut panel in the studio's overlay layer: every chord of the three key tables and
// of the keys the features added, in sections by where the chord works, in the shared modal frame
// with a close button. It holds nothing of its own: the rows come from the window's keys as it is
// made and their texts from the current language on every pass.

#include <QWidget>

#include <vector>

#include "desktop/components/modal.h"
#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
}

class ShortcutPanel : public ui::ModalView {
  Q_OBJECT
 public:
  ShortcutPanel(QWidget* parent, App& app);
  void render();

 private:
  // One row: the legend ("keymap-legend") at the start, the key cap ("keymap-cap") at the end.
  struct Row {
    QLabel* legend;
    QLabel* cap;
    std::string_view legend_key;
  };
  struct Section {
    QLabel* heading;
    std::string_view heading_key;
  };
  QLabel* title_;
  ui::ClickLabel* close_;
  std::vector<Section> sections_;
  std::vector<Row> rows_;
};

}  // namespace tessomar_desktop
