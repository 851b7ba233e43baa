#include "desktop/components/elided.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/utf8.h"

namespace tessomar_desktop::ui {

namespace {

// Cutting a text lays the whole of it out, which costs more than the rest of a row of the card tree
// together; lists hand their few labels ever new texts as they scroll and filter, so a cut is
// kept for its text, font, resolution and width.
struct Cut {
  QString text;
  QFont font;
  int dpi = 0;
  int width = 0;
  bool operator==(const Cut&) const = default;
};

size_t qHash(const Cut& cut, size_t seed) { return qHashMulti(seed, cut.text, cut.font, cut.dpi, cut.width); }

// Far more than a screenful of labels; past it the cuts start afresh rather than grow with all the
// texts ever shown.
constexpr qsizetype kKeptCuts = 4096;

QString cut_text(const QWidget& label, const QString& text) {
  static QHash<Cut, QString> cuts;
  Cut key{text, label.font(), label.logicalDpiY(), std::max(label.contentsRect().width(), 1)};
  if (const auto it = cuts.constFind(key); it != cuts.constEnd()) return *it;
  if (cuts.size() >= kKeptCuts) cuts.clear();
  const QString shown = label.fontMetrics().elidedText(text, Qt::ElideRight, key.width);
  cuts.insert(std::move(key), shown);
  return shown;
}

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent, const char* id) : QLabel(parent) {
  if (id != nullptr) setObjectName(id);
  setTextFormat(Qt::PlainText);
  // The text starts where the style's padding ends, as it is measured and cut: a label drawn with a
  // frame (a padding in its style) otherwise indents its text by half an "x", and a text cut to
  // fit, or given its own width, lost its last glyph past the edge.
  setIndent(0);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::set_full_text(const QString& text) {
  if (text == full_ && !this->text().isEmpty()) return;
  full_ = text;
  elide();
}

void ElidedLabel::keep_visible(int chars) {
  kept_chars_ = chars;
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
  int width = 0;
  if (kept_chars_ > 0) {
    const std::string text = full_.toStdString();
    const std::string_view head = tessomar_common::utf8::take_chars(text, static_cast<std::size_t>(kept_chars_));
    const QString shown = head.size() < text.size()
                              ? QString::fromUtf8(head.data(), static_cast<qsizetype>(head.size())) + QChar(0x2026)
                              : full_;
    width = std::min(advance(shown) + sides(), sizeHint().width());
  }
  return {width, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const { return {advance(full_) + sides(), fontMetrics().height()}; }

// Rounded up: the cut measures in fractions of a pixel, and a text given its advance rounded down
// lost its last letters to a "…".
int ElidedLabel::advance(const QString& text) const { return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text))); }

int ElidedLabel::sides() const { return width() - contentsRect().width(); }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new style sheet can change the font, and with it where the text must be cut.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidedLabel::elide() {
  const QString shown = cut_text(*this, full_);
  if (shown != text()) setText(shown);
}

}  // namespace tessomar_desktop::ui
