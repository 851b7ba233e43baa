#pragma once
// The frame of an overlay over a screen: a centred box below a scrim, both covering their parent,
// with the header of a searching overlay and the hand-over of its keys. It gets no App: what it
// draws comes from its overlay.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "desktop/look/theme.h"

class QLabel;
class QVBoxLayout;

namespace tessomar_desktop {

namespace ui {
class ClickLabel;
}

// A centred box below a scrim, both covering the studio.
class OverlayFrame : public QWidget {
  Q_OBJECT
 public:
  OverlayFrame(QWidget* parent, const char* scrim_id, const char* box_id, int top, int width, std::function<void()> close);
  QVBoxLayout* column() const { return column_; }
  // Sizes the box to what its overlay drew and hands the keyboard to the query input once it shows;
  // the box's look comes from the theme.
  void render();
  // Hands the keys sent to `source` (an input, or the whole application) to `keys` before their
  // receiver sees them; a key it takes goes no further.
  void take_keys_of(QObject* source, std::function<bool(int key, Qt::KeyboardModifiers modifiers)> keys);
  // The header of a searching overlay: the title line with its hint, the query input, and (unless
  // `choices` is 0) a row of `choices` pills named "{prefix}-{i}", a click on one calling `pick` with its index. The input
  // takes the keyboard each time the overlay opens.
  std::vector<ui::ClickLabel*> add_search_header(QLabel* title, QLabel* hint, QWidget* input, const char* prefix,
                                                 std::uint8_t choices, std::function<void(std::uint8_t)> pick);
  // The texts and looks of that header's title line.
  static void render_search_title(QLabel* title, QLabel* hint, std::string_view title_key);
  // The widget that takes the keyboard each time the overlay opens (a searching overlay's input).
  void focus_on_open(QWidget* widget) { focus_on_open_ = widget; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool(int, Qt::KeyboardModifiers)> keys_;
  // What takes the keyboard when the overlay opens, and whether it is still to take it: the
  // overlay shows before its first drawing shows that widget, and a hidden widget takes no focus.
  QWidget* focus_on_open_ = nullptr;
  bool input_focus_pending_ = false;
  QWidget* scrim_;
  QWidget* box_;
  QVBoxLayout* column_;
  int top_;
};

}  // namespace tessomar_desktop
