#include "desktop/editor/spaced_layout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tessomar_desktop::editor {

namespace {

// Puts each line at the bottom of its slot; true when a line moved. The base layout lays lines out
// again after an edit, and asking for the block's size is what every reader of a line's place does
// first, so lines are moved there and moving them twice changes nothing.
bool space_lines(QTextLayout& layout, int slot) {
  bool moved = false;
  double top = 0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    QTextLine line = layout.lineAt(i);
    const double natural = std::ceil(line.height());
    const double tall = std::max<double>(slot, natural);
    const double y = top + tall - natural;
    if (line.y() != y) {
      line.setPosition(QPointF(line.x(), y));
      moved = true;
    }
    top += tall;
  }
  return moved;
}

}  // namespace

SpacedLayout::SpacedLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

void SpacedLayout::set_line_height(int pixels) {
  pixels = std::max(pixels, 0);
  if (pixels == line_height_) return;
  line_height_ = pixels;
  // Only the lines' places change: no block is laid out again, the readers of the sizes are told.
  emit documentSizeChanged(documentSize());
  emit update(QRectF(0., -document()->documentMargin(), 1000000000., 1000000000.));
}

QRectF SpacedLayout::blockBoundingRect(const QTextBlock& block) const {
  const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
  if (!block.isValid() || !block.isVisible() || block.layout() == nullptr) return rect;
  if (!space_lines(*block.layout(), line_height_)) return rect;
  return QPlainTextDocumentLayout::blockBoundingRect(block);
}

}  // namespace tessomar_desktop::editor
