#pragma once
// A one-line plain-text label that ends in "…" when its text is wider than the label.

#include <QLabel>

namespace tessomar_desktop::ui {

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  ElidedLabel(QWidget* parent, const char* id = nullptr);
  void set_full_text(const QString& text);
  const QString& full_text() const { return full_; }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();
  QString full_;
};

}  // namespace tessomar_desktop::ui
