#pragma once
// The frame of the full pages other than the studio, and their header.

#include <QLabel>
#include <QScrollArea>
#include <QString>

#include "desktop/components/colours.h"

namespace tessomar_desktop::ui {

// The body column of the widest full pages.
inline constexpr int kWidestPageColumn = 880;

// PageFrame: a vertically scrolling page with the given id, on the theme's `bg`, whose body column is at most
// `max_width` px wide, padded 36 px top and bottom and 40 px at the sides; the body's items are
// 20 px apart (or `gap`). The column is centred as the widest pages' column is and keeps to its
// left when narrower. The vertical scroll bar lies over the right padding instead of narrowing the
// page, so a page taller than the window lays out as a short one: its heading at the same x.
class PageFrame : public QScrollArea {
  Q_OBJECT
 public:
  PageFrame(QWidget* parent, const char* id, int max_width, int gap = 20);
  // The column the page's content goes into.
  QWidget* body() const { return body_; }

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  QWidget* body_;
  // How far the vertical scroll bar reaches over the page while it shows.
  int bar_overlap_ = 0;
};

// PageHeader: the page title (22 px, weight 700, in `bold_display_family`) over a
// subtitle line (13 px, muted) that is drawn even when empty.
class PageHeader : public QWidget {
  Q_OBJECT
 public:
  explicit PageHeader(QWidget* parent);
  void render(const QString& title, const QString& subtitle);
  QLabel* title_label() const { return title_; }

 private:
  QLabel* title_;
  QLabel* subtitle_;
};

// The display family of titles in the current interface language.
QString display_family();
// Draws a dialog's title in the display face of the interface language at `px` pixels and bold,
// over the font its role gives it: a face set alone would drop the role's size and weight.
void set_title_face(QLabel* title, int px);
// The face page headings are drawn in: the display family's installed face when one of its cuts is
// bold, else a serif that has a bold cut.
QString bold_display_family();

}  // namespace tessomar_desktop::ui
