#include "desktop/editor/glyph_warm.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tessomar_desktop::editor {

namespace {

// More characters than any screen of the editor shows, and the most laid out ahead: a card of one
// long paragraph would otherwise be broken into lines whole in a single step.
constexpr qsizetype kMostShown = 8192;

}  // namespace

bool WarmedGlyphs::covers(const QFont& font, QStringView text) const {
  if (font.key() != font_key_) return false;
  const QList<uint> points = text.toUcs4();
  return std::all_of(points.begin(), points.end(), [this](uint c) { return seen_.contains(c); });
}

void WarmedGlyphs::add(const QFont& font, QStringView text) {
  if (const QString key = font.key(); key != font_key_) {
    font_key_ = key;
    seen_.clear();
  }
  for (const uint c : text.toUcs4()) seen_.insert(c);
}

GlyphWarm::GlyphWarm(QString text, QFont font, int width, int height, int line_height, WarmedGlyphs& warmed)
    : text_(std::move(text)),
      font_(std::move(font)),
      width_(std::max(1, width)),
      height_(height),
      line_height_(line_height),
      warmed_(warmed) {
  text_.truncate(kMostShown);
  // The window's own format, so the glyphs are drawn into the cache its paint looks in.
  sheet_ = QImage(width_, static_cast<int>(std::ceil(QFontMetricsF(font_).height())) + 1, QImage::Format_RGB32);
}

GlyphWarm::~GlyphWarm() = default;

std::optional<QStringView> GlyphWarm::take_paragraph() {
  if (next_ > text_.size()) return std::nullopt;
  qsizetype end = text_.indexOf(QChar('\n'), next_);
  if (end < 0) end = text_.size();
  const QStringView paragraph = QStringView(text_).sliced(next_, end - next_);
  next_ = end + 1;
  return paragraph;
}

bool GlyphWarm::step(std::chrono::nanoseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  QPainter painter(&sheet_);
  // Each step draws at least a line or lays out a paragraph below the screen, however short its
  // budget; lines passed over draw nothing.
  bool moved = false;
  while (!done_ && (!moved || std::chrono::steady_clock::now() < until)) {
    if (!paragraph_ && y_ >= height_) {
      // The editor lays the whole card out as it shows it, measuring every glyph: the paragraphs
      // below the screen are laid out here too, and only laid out.
      const std::optional<QStringView> below = take_paragraph();
      if (!below) {
        done_ = true;
        break;
      }
      if (warmed_.covers(font_, *below)) continue;
      QTextLayout measured(below->toString(), font_);
      measured.beginLayout();
      for (QTextLine line = measured.createLine(); line.isValid(); line = measured.createLine()) line.setLineWidth(width_);
      measured.endLayout();
      moved = true;
      continue;
    }
    if (!paragraph_) {
      const std::optional<QStringView> shown = take_paragraph();
      if (!shown) {
        done_ = true;
        break;
      }
      paragraph_ = std::make_unique<QTextLayout>(shown->toString(), font_);
      paragraph_start_ = shown->data() - text_.constData();
      line_ = 0;
      paragraph_->beginLayout();
      for (QTextLine line = paragraph_->createLine(); line.isValid(); line = paragraph_->createLine()) {
        line.setLineWidth(width_);
        // The editor gives each line a slot of the prose line height: lines at their natural
        // height drew a third of a screen more than it shows.
        y_ += std::max(line.height(), static_cast<qreal>(line_height_));
        if (y_ >= height_) break;
      }
      paragraph_->endLayout();
      continue;
    }
    if (line_ >= paragraph_->lineCount()) {
      paragraph_.reset();
      continue;
    }
    const QTextLine line = paragraph_->lineAt(line_++);
    // Viewed in the card's text, which this holds: the layout hands out its text only as a copy.
    const QStringView shown = QStringView(text_).sliced(paragraph_start_ + line.textStart(), line.textLength());
    if (warmed_.covers(font_, shown)) continue;
    // Each line is drawn over the last at the sheet's top.
    painter.fillRect(sheet_.rect(), Qt::white);
    line.draw(&painter, QPointF(0, -line.y()));
    warmed_.add(font_, shown);
    moved = true;
  }
  return done_;
}

}  // namespace tessomar_desktop::editor
