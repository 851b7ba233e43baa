#pragma once
// A bar filled to a fraction of its width.

#include <QWidget>

#include "desktop/look/theme.h"

namespace tessomar_desktop {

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
