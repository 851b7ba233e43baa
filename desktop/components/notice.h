#pragma once
// The ✕ icon that puts something away, and a one-line notice ending in one.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"

namespace tessomar_desktop::ui {

// The glyph of a close icon: muted ink, or the page's ground on a bar drawn in the ink.
enum class CloseTone : std::uint8_t { muted, inverse };

// close_icon: a 28 × 28 px "✕" with the tint behind it while the pointer is over it, tooltip
// "toast.dismiss"; a plain click runs the handler (no keys, no Tab stop).
ClickLabel* close_icon(QWidget* parent, const char* id, std::function<void()> handler);
void style_close_icon(ClickLabel* icon, CloseTone tone);

// The ink of a notice: a warning (amber), plain text, or muted text.
enum class NoticeTone : std::uint8_t { warning, plain, muted };

// DismissibleNotice: a plain-text line in the colour of its tone taking the free width, and the ✕
// (muted glyph, tint hover) with the given id and handler.
class DismissibleNotice : public QWidget {
  Q_OBJECT
 public:
  DismissibleNotice(QWidget* parent, const char* icon_id, std::function<void()> on_dismiss);
  void render(const QString& text, NoticeTone tone);

 private:
  QLabel* text_;
  ClickLabel* icon_;
};

}  // namespace tessomar_desktop::ui
