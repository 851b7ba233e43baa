#pragma once
// A one-line plain-text label that ends in "…" when its text is wider than the label. Layouts give
// it whatever width is left, down to none, unless it is told to keep some of its text in sight.

#include <QLabel>

namespace tessomar_desktop::ui {

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  ElidedLabel(QWidget* parent, const char* id = nullptr);
  void set_full_text(const QString& text);
  const QString& full_text() const { return full_; }
  // From now on layouts offer the label its whole text's width and take it no narrower than its
  // first `chars` characters and the "…" (all of a shorter text).
  void keep_visible(int chars);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();
  // The padding and frame a style gives the label on its left and right.
  int sides() const;
  int advance(const QString& text) const;
  QString full_;
  int kept_chars_ = 0;
};

}  // namespace tessomar_desktop::ui
