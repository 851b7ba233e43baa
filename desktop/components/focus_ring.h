#pragma once
// The focus ring: whatever control holds the keyboard focus, and took it by the keyboard (Tab,
// a shortcut, or the window's own move after a key), shows a ring in the theme's accent along the inside of its visible edges, drawn by one
// overlay above the window's widgets. Every focusable control so shows where the keyboard is, in
// every theme, whatever its style sheet says of focus. The writing surfaces (multi-line inputs and
// the code editor) show their caret instead. A control under a shown modal surface (a dialog or a
// menu that owns the window's keys) shows no ring until the surface closes.

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace tessomar_desktop::ui {

class FocusRing : public QWidget {
  Q_OBJECT
 public:
  // Rings the focus of the widgets inside `root`. The ring stands over `root` as a sibling when it
  // has a parent, so that nothing `root` raises among its children covers it.
  explicit FocusRing(QWidget* root);
  void set_colour(const QColor& colour);
  // The colour of the thin line drawn just inside the ring (the window's background).
  void set_halo(const QColor& colour);
  // Places the ring over its control again (after a pass that may have moved it).
  void follow();
  // The control the ring is drawn around now, if any.
  QWidget* ringed() const { return ringed_; }
  const QColor& colour() const { return colour_; }

  // The ring's width in logical pixels.
  static constexpr int kWidth = 2;
  static constexpr int kHaloWidth = 1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ring(QWidget* target);

  QPointer<QWidget> root_;
  QPointer<QWidget> ringed_;
  QColor colour_;
  QColor halo_;
  // Whether the author's last action was a key rather than a pointer press: a focus the window
  // moves itself is ringed only then.
  bool keyboard_ = false;
  // Whether the control holding the focus was just hidden, so the toolkit moves the focus on.
  bool focus_hidden_ = false;
};

// The control a focused widget's ring goes around: the widget, or the text input it is part of;
// none for a writing or reading surface, a window or a widget Tab never stops at.
QWidget* ring_target(QWidget* focused);

}  // namespace tessomar_desktop::ui
