#pragma once
// Glyphs the installed fonts lack, drawn: the copy mark "⧉" (two overlapping squares).

#include <QColor>
#include <QLabel>

namespace tessomar_desktop::ui {

// Shows the copy mark in `label` at `px` pixels in `colour`; the label's accessible name stays
// "⧉" for readers of the text.
void show_copy_glyph(QLabel* label, const QColor& colour, int px);

}  // namespace tessomar_desktop::ui
