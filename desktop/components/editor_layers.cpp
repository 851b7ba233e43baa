#include "desktop/components/editor_layers.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "desktop/components/text_input.h"
#include "desktop/editor/paint_layers.h"

namespace tessomar_desktop {

namespace {

QColor colour_of(const Rgba& c, float alpha) { return QColor::fromRgbF(c.r, c.g, c.b, alpha); }

// A point of the editor's viewport in the layer's coordinates: the layers are the editor's
// siblings, so the way goes through the screen.
QPoint in_layer(const QWidget* layer, const QWidget* viewport, QPoint at) { return layer->mapFromGlobal(viewport->mapToGlobal(at)); }

// The height of the editor's lines as laid out now; none before the first layout.
std::optional<double> line_height_of(QPlainTextEdit* plain) {
  const QTextBlock block = plain->document()->firstBlock();
  // Asking for the block's size lays it out again when a new width dropped its lines, as it does
  // for a first block scrolled out of sight.
  const double height = plain->document()->documentLayout()->blockBoundingRect(block).height();
  if (block.layout() == nullptr || block.layout()->lineCount() == 0) return std::nullopt;
  return height / block.layout()->lineCount();
}

}  // namespace

RuleLines::RuleLines(QWidget* parent, TextInput* editor) : QWidget(parent), editor_(editor) {
  setObjectName("rule-lines");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::optional<RuleLines::Placement> RuleLines::placement() const {
  QPlainTextEdit* plain = editor_->plain_editor();
  const std::optional<double> top = editor_->first_line_top();
  const std::optional<double> lh = plain != nullptr ? line_height_of(plain) : std::nullopt;
  if (!top || !lh || *lh <= 0) return std::nullopt;
  return Placement{*top + in_layer(this, plain->viewport(), QPoint(0, 0)).y(), *lh};
}

void RuleLines::set_look(const Rgba& colour, const QFont& font) {
  // Every pass sets the look: repainting the rules each time repainted the whole editor, text and
  // all, at every keystroke. Only a new look or lines that moved need it.
  const std::optional<Placement> now = isVisible() ? placement() : std::nullopt;
  if (colour == colour_ && font == font_ && now == placed_) return;
  colour_ = colour;
  font_ = font;
  placed_ = now;
  update();
}

void RuleLines::paintEvent(QPaintEvent*) {
  const std::optional<Placement> at = placement();
  placed_ = at;
  if (!at) return;
  const QFontMetricsF metrics(font_);
  // The editor's layout puts a line's text at the bottom of its line box.
  const double baseline = at->line_height - std::ceil(metrics.height() + std::max(0.0, metrics.leading())) + metrics.ascent();
  const editor::Rules rules = editor::rules_for(height(), font_.pixelSize() > 0 ? font_.pixelSize() : font_.pointSizeF(),
                                                at->line_height, baseline, at->top);
  QPainter painter(this);
  const QColor colour = colour_of(colour_, editor::rule_alpha(colour_.a));
  // Half a logical pixel is one device pixel on a dense screen; a plain screen gets one pixel.
  const double thickness = std::max(0.5, 1.0 / devicePixelRatioF());
  for (std::uint32_t i = 0; i < rules.count; ++i) {
    painter.fillRect(QRectF(0, std::floor(rules.first + i * rules.step), width(), thickness), colour);
  }
}

FocusMasks::FocusMasks(QWidget* parent, TextInput* editor) : QWidget(parent), editor_(editor) {
  setObjectName("focus-masks");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FocusMasks::paintEvent(QPaintEvent*) {
  QPlainTextEdit* plain = editor_->plain_editor();
  if (plain == nullptr) return;
  const QRect caret = plain->cursorRect();
  const std::optional<double> caret_top =
      caret.isValid() ? std::optional<double>(in_layer(this, plain->viewport(), caret.topLeft()).y()) : std::nullopt;
  const std::optional<editor::MaskBands> bands = editor::mask_bands(height(), caret_top, caret.height());
  if (!bands) return;
  QPainter painter(this);
  const QColor solid = colour_of(colour_, editor::kMaskAlpha);
  const QColor clear = colour_of(colour_, 0);
  const double w = width();
  if (bands->fade_top > 0) painter.fillRect(QRectF(0, 0, w, bands->fade_top), solid);
  if (bands->clear_top > bands->fade_top) {
    QLinearGradient fade(0, bands->fade_top, 0, bands->clear_top);
    fade.setColorAt(0, solid);
    fade.setColorAt(1, clear);
    painter.fillRect(QRectF(0, bands->fade_top, w, bands->clear_top - bands->fade_top), fade);
  }
  if (bands->fade_bottom > bands->clear_bottom) {
    QLinearGradient fade(0, bands->clear_bottom, 0, bands->fade_bottom);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, solid);
    painter.fillRect(QRectF(0, bands->clear_bottom, w, bands->fade_bottom - bands->clear_bottom), fade);
  }
  if (height() > bands->fade_bottom) painter.fillRect(QRectF(0, bands->fade_bottom, w, height() - bands->fade_bottom), solid);
}

}  // namespace tessomar_desktop
