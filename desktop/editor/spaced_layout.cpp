#include "desktop/editor/spaced_layout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessomar_desktop::editor {

namespace {

// Wider than any screen: the width Qt gives lines that are not wrapped.
constexpr double kUnwrapped = 1e6;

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

// Qt's layout drops a paragraph's shaped text once its lines are made, and the paint that follows
// shapes every line of it again; the paint of a card just opened spent as long shaping as drawing.
// Kept, the shaping lasts until the paragraph is next laid out, which starts from its text afresh.
void keep_shaped(const QTextBlock& block) {
  if (block.isValid() && block.layout() != nullptr) block.layout()->setCacheEnabled(true);
}

}  // namespace

SpacedLayout::SpacedLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

void SpacedLayout::set_line_height(int pixels) {
  pixels = std::max(pixels, 0);
  if (pixels == line_height_) return;
  line_height_ = pixels;
  heights_.clear();
  // Only the lines' places change: no block is laid out again, the readers of the sizes are told.
  emit documentSizeChanged(documentSize());
  emit update(QRectF(0., -document()->documentMargin(), 1000000000., 1000000000.));
}

QRectF SpacedLayout::blockBoundingRect(const QTextBlock& block) const {
  keep_shaped(block);
  QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
  if (!block.isValid() || !block.isVisible() || block.layout() == nullptr) return rect;
  QTextLayout& layout = *block.layout();
  if (space_lines(layout, line_height_)) rect = QPlainTextDocumentLayout::blockBoundingRect(block);
  if (layout.lineCount() > 0) heights_[block.fragmentIndex()] = {layout.lineAt(0).width(), rect.height()};
  return rect;
}

void SpacedLayout::documentChanged(int from, int removed, int added) {
  if (!relaid_in_place(from, removed, added)) {
    heights_.clear();
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
  }
  block_count_ = document()->blockCount();
}

bool SpacedLayout::relaid_in_place(int from, int removed, int added) {
  QTextDocument* doc = document();
  if (doc->blockCount() != block_count_) return false;
  // The changed stretch: Qt's layout counts the removed and added characters together, so a new
  // colouring of one whole paragraph, which announces its length as removed and added, reaches
  // into the next paragraph and cleared that one's lines too.
  const int last = from + std::max({removed, added, 1}) - 1;
  QTextBlock block = doc->findBlock(from);
  if (!block.isValid() || !block.isVisible() || block != doc->findBlock(last)) return false;
  const QTextOption option = doc->defaultTextOption();
  if (option.wrapMode() == QTextOption::NoWrap) return false;
  // A change of the editor's width clears every block's lines, so any block that has lines was laid
  // out at the width in force. An edit of the text clears the edited block's own lines; its
  // neighbours on screen keep theirs.
  QTextLayout* layout = block.layout();
  std::optional<double> width;
  for (const QTextBlock& laid : {block, block.previous(), block.next()}) {
    if (!width && laid.isValid() && laid.layout()->lineCount() > 0) width = laid.layout()->lineAt(0).width();
  }
  if (!width || *width >= kUnwrapped) return false;
  std::optional<double> before;
  if (layout->lineCount() > 0) {
    before = blockBoundingRect(block).height();
  } else if (const auto known = heights_.find(block.fragmentIndex()); known != heights_.end() && known->second.width == *width) {
    before = known->second.height;
  }
  const int lines_before = doc->lineCount();
  const double margin = doc->documentMargin();
  // A stretch that ends with the paragraph's break may have put a new paragraph after it, which
  // has no lines yet: it is given one, as Qt's layout gives a paragraph it has not laid out, and
  // everything below is painted again. Colouring a paragraph marks its break too, so typing into a
  // coloured paragraph reaches the break at every key, and the paragraph after it has no lines
  // whenever it lies below the view: painting the whole view at every key cost as much as the rest
  // of the key. An edit marks the paragraphs it changes with its revision, so one that changed this
  // paragraph and left the next one unmarked put no paragraph there; undo and redo give paragraphs
  // their former revisions back, and their edits are taken as possibly new paragraphs.
  const int revision = doc->revision();
  bool below_moved = false;
  if (QTextBlock next = block.next(); last >= block.position() + block.length() - 1 && next.isValid() &&
                                      next.layout()->lineCount() == 0 &&
                                      !(block.revision() == revision && next.revision() != revision)) {
    if (next.isVisible() ? next.lineCount() == 0 : next.lineCount() > 0) next.setLineCount(next.isVisible() ? 1 : 0);
    below_moved = true;
  }
  keep_shaped(block);
  layout->setTextOption(option);
  layout->beginLayout();
  double height = 0;
  double widest = 0;
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(*width);
    line.setPosition(QPointF(margin, height));
    height += line.height() + (line.leading() < 0 ? std::ceil(line.leading()) : 0.);
    widest = std::max(widest, line.naturalTextWidth() + 2 * margin);
  }
  layout->endLayout();
  block.setLineCount(layout->lineCount());
  if (doc->lineCount() != lines_before) emit documentSizeChanged(documentSize());
  // A line wider than the widest the text had widens the horizontal range, which only Qt's own
  // layout keeps: the block is left for it to lay out again when it is next shown.
  if (widest > documentSize().width()) {
    layout->clearLayout();
    heights_.erase(block.fragmentIndex());
    emit update(QRectF(0., -margin, 1000000000., 1000000000.));
    return true;
  }
  // Lines below move only when the block's height changed: otherwise the block alone is painted.
  // Measuring puts the lines in their slots.
  const double after = blockBoundingRect(block).height();
  if (!below_moved && before == after) {
    emit updateBlock(block);
  } else {
    emit update(QRectF(0., -margin, 1000000000., 1000000000.));
  }
  return true;
}

}  // namespace tessomar_desktop::editor
