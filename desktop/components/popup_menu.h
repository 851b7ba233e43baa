#pragma once
// A small pop-up menu: a layer over the whole window with a transparent scrim that closes it on a
// left press, and a box at its anchor holding one row per choice with a check mark on the current
// one, at least its given width and as wide as its widest row's text asks (within the window, where
// a label too long for it ends in "…"). Its rows and what they run come from its caller.

#include <QFrame>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

#include "desktop/components/menu_place.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

// The estimated height of a menu of `rows` rows.
inline float menu_height(std::size_t rows) { return 35.0f * static_cast<float>(rows) + 10.0f; }

// One choice of a menu: a check mark on the current one, else its glyph or icon (an image path)
// before the label; a danger row draws both in the danger colour.
struct MenuRow {
  QString label;
  bool current = false;
  std::function<void()> pick;
  QString glyph = {};
  const char* icon = nullptr;
  bool danger = false;
};

class PopupMenu : public QWidget {
  Q_OBJECT
 public:
  // `name` gives the ids "{name}-scrim" and "{name}-menu"; `close` runs on a scrim press.
  PopupMenu(QWidget* parent, const QString& name, float width, std::function<void()> close);
  // Draws the rows at the anchor (window coordinates); with no rows only the scrim is there.
  void render(const std::vector<MenuRow>& rows, float ax, float ay, const Palette& pal);
  // Names the scrim and the box otherwise than "{name}-scrim" and "{name}-menu".
  void set_ids(const QString& scrim, const QString& box);
  // Runs the choice of row `index`, as a click on it does.
  void pick(std::size_t index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Up and Down move the lit row round the menu, Enter (or Space) runs it: the menu is used from
  // the keyboard as by the pointer. Every other key stops here, never reaching what lies behind.
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void light_row();
  QWidget* scrim_;
  QFrame* box_;
  float width_;
  std::function<void()> close_;
  std::vector<std::function<void()>> picks_;
  std::vector<QWidget*> rows_;
  // The row the keys are on; the first as the menu opens.
  std::size_t lit_ = 0;
};

}  // namespace tessomar_desktop
