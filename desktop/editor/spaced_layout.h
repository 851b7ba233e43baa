#pragma once
// The card editor's text layout: Qt's plain-text layout, which stacks lines at their natural
// height whatever the block format asks, with every line given a slot of the prose line height.
// A line's extra height sits above its text, so a block is exactly its lines' slots tall, the
// spacing is the same inside a paragraph and across paragraph breaks, and the editor's scrolling,
// which steps from line bottom to line bottom, lands on slot boundaries.
//
// Typing inside one paragraph lays out that paragraph alone and paints it alone while its height
// stays. Qt's own layout, at every key, throws away the lines of the paragraph after the edited one
// when the edited one is coloured anew, repaints the whole view, and, when the paragraph was the
// widest of the text and became narrower, measures every paragraph of the card again for the
// horizontal scroll range; wrapped lines never scroll sideways, so here that range keeps its width
// until the text is laid out afresh.

#include <QPlainTextDocumentLayout>

#include <unordered_map>

namespace tessomar_desktop::editor {

class SpacedLayout : public QPlainTextDocumentLayout {
 public:
  explicit SpacedLayout(QTextDocument* document);

  // The slot of one line in whole pixels; a line taller than that keeps its own height, rounded
  // up. A change moves the lines already laid out and resizes the view.
  void set_line_height(int pixels);
  int line_height() const { return line_height_; }

  QRectF blockBoundingRect(const QTextBlock& block) const override;

 protected:
  void documentChanged(int from, int removed, int added) override;

 private:
  // Lays out the one paragraph an edit inside it changed and tells the editor what to repaint;
  // false, with nothing done, for any other edit, which Qt's layout handles.
  bool relaid_in_place(int from, int removed, int added);

  struct Laid {
    double width = 0;
    double height = 0;
  };

  int line_height_ = 0;
  // The height each block had when it was last measured, and the width it was laid out at, by
  // block: an edit clears the edited block's lines before it is laid out again, and a block whose
  // height stayed is all that needs painting.
  mutable std::unordered_map<int, Laid> heights_;
  // The number of blocks after the last change: an edit that keeps it stayed inside its paragraph.
  int block_count_ = -1;
};

}  // namespace tessomar_desktop::editor
