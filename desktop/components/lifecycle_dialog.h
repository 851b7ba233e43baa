#pragma once
// The frame of the window-level dialogs of the project lifecycle and of the others drawn the same
// way (clearing a chat, stopping the cloud backup): a scrim over the whole window and a box whose
// clicks never reach it; and the progress bar of long runs.

#include <QWidget>

#include <functional>

#include "desktop/look/theme.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessomar_desktop {

// A full-window scrim and a centred box at most 85 % of the window high: a heading, a body and a
// footer row of buttons at its right end. The box is as tall as its texts; on a window too low for
// them the body scrolls between the heading and the buttons, which stay in view.
class LifecycleDialog : public QWidget {
  Q_OBJECT
 public:
  LifecycleDialog(QWidget* root, const char* scrim_id, const char* box_id, const char* body_id, int width,
                  std::function<void()> on_scrim);
  QLabel* heading() const { return heading_; }
  QVBoxLayout* body() const { return body_; }
  QHBoxLayout* footer() const { return footer_; }
  // The heading's face and size, and the box's place; the box's colours are the theme sheet's.
  void render_frame(int heading_px);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place_box();
  QWidget* box_;
  QLabel* heading_;
  QScrollArea* scroll_;
  QVBoxLayout* body_;
  QHBoxLayout* footer_;
  int width_;
};

// A bar filled to a fraction of its width.
class ProgressBar : public QWidget {
  Q_OBJECT
 public:
  ProgressBar(QWidget* parent, const char* id);
  void set(double fraction, const Rgba& track, const Rgba& fill);
  double fraction() const { return fraction_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_ = 0;
  Rgba track_;
  Rgba fill_;
};

}  // namespace tessomar_desktop
