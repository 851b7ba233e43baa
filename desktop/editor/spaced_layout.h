#pragma once
// The card editor's text layout: Qt's plain-text layout, which stacks lines at their natural
// height whatever the block format asks, with every line given a slot of the prose line height.
// A line's extra height sits above its text, so a block is exactly its lines' slots tall, the
// spacing is the same inside a paragraph and across paragraph breaks, and the editor's scrolling,
// which steps from line bottom to line bottom, lands on slot boundaries.

#include <QPlainTextDocumentLayout>

namespace tessomar_desktop::editor {

class SpacedLayout : public QPlainTextDocumentLayout {
 public:
  explicit SpacedLayout(QTextDocument* document);

  // The slot of one line in whole pixels; a line taller than that keeps its own height, rounded
  // up. A change moves the lines already laid out and resizes the view.
  void set_line_height(int pixels);
  int line_height() const { return line_height_; }

  QRectF blockBoundingRect(const QTextBlock& block) const override;

 private:
  int line_height_ = 0;
};

}  // namespace tessomar_desktop::editor
