#pragma once
// The ✕ icon that puts something away, and a one-line notice ending in one.

#include <QString>
#include <QWidget>

#include <functional>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"

namespace tessomar_desktop::ui {

// 关掉图标: a 28 × 28 px "✕" in `glyph`, `hover` behind it while the pointer is over it, tooltip
// "toast.dismiss"; a plain click runs the handler (no keys, no Tab stop).
ClickLabel* 关掉图标(QWidget* parent, const char* id, std::function<void()> handler);
void style_close_icon(ClickLabel* icon, const Rgba& glyph, const Rgba& hover);

// 可关提示: a plain-text line in `colour` taking the free width, and the ✕ (muted glyph, tint
// hover) with the given id and handler.
class 可关提示 : public QWidget {
 public:
  可关提示(QWidget* parent, const char* icon_id, std::function<void()> on_dismiss);
  void render(const Palette& pal, const QString& text, const Rgba& colour);

 private:
  QLabel* text_;
  ClickLabel* icon_;
};

}  // namespace tessomar_desktop::ui
