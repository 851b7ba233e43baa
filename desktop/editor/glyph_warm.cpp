#include "desktop/editor/glyph_warm.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tessomar_desktop::editor {

namespace {

// More characters than any screen of the editor shows: a card of one long paragraph would
// otherwise be broken into lines whole in a single step.
constexpr qsizetype kMostShown = 8192;

}  // namespace

GlyphWarm::GlyphWarm(QString text, QFont font, int width, int height)
    : text_(std::move(text)), font_(std::move(font)), width_(std::max(1, width)), height_(height) {
  text_.truncate(kMostShown);
  // The window's own format, so the glyphs are drawn into the cache its paint looks in.
  sheet_ = QImage(width_, static_cast<int>(std::ceil(QFontMetricsF(font_).height())) + 1, QImage::Format_RGB32);
}

GlyphWarm::~GlyphWarm() = default;

bool GlyphWarm::step(std::chrono::nanoseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  QPainter painter(&sheet_);
  // Each step draws at least a line, however short its budget.
  bool drew = false;
  while (!done_ && (!drew || std::chrono::steady_clock::now() < until)) {
    if (!paragraph_) {
      if (next_ > text_.size() || y_ >= height_) {
        done_ = true;
        break;
      }
      qsizetype end = text_.indexOf(QChar('\n'), next_);
      if (end < 0) end = text_.size();
      paragraph_ = std::make_unique<QTextLayout>(text_.sliced(next_, end - next_), font_);
      next_ = end + 1;
      line_ = 0;
      paragraph_->beginLayout();
      for (QTextLine line = paragraph_->createLine(); line.isValid(); line = paragraph_->createLine()) {
        line.setLineWidth(width_);
        y_ += line.height();
        if (y_ >= height_) break;
      }
      paragraph_->endLayout();
      continue;
    }
    if (line_ >= paragraph_->lineCount()) {
      paragraph_.reset();
      continue;
    }
    // Each line is drawn over the last at the sheet's top.
    const QTextLine line = paragraph_->lineAt(line_++);
    painter.fillRect(sheet_.rect(), Qt::white);
    line.draw(&painter, QPointF(0, -line.y()));
    drew = true;
  }
  return done_;
}

}  // namespace tessomar_desktop::editor
