#pragma once
// The first paint of a card in a fresh process spends most of its time in the font library,
// loading and drawing each glyph of the card the first time it is shown. This lays the card's
// first screenful out and draws it into an image ahead, then lays the rest of the card out, in
// short steps: the UI thread's font engines keep what it loaded and drew, and the editor's layout
// and paint then find it there.

#include <QFont>
#include <QImage>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_set>

class QTextLayout;

namespace tessomar_desktop::editor {

// The characters drawn ahead so far in one font: the font engines keep their glyphs, so a line of
// only these is laid out but not drawn again. Another font starts the set afresh.
class WarmedGlyphs {
 public:
  bool covers(const QFont& font, QStringView text) const;
  void add(const QFont& font, QStringView text);

 private:
  QString font_key_;
  std::unordered_set<char32_t> seen_;
};

class GlyphWarm {
 public:
  // `text` as the editor would show it in `font`, broken into lines `width` pixels wide, drawn down
  // to `height` pixels of lines each `line_height` pixels tall at least, as the editor spaces them,
  // and only laid out below; lines of characters `warmed` already holds are not drawn, paragraphs
  // of them not laid out, and those drawn are added to it, which must outlive this. Nothing is
  // laid out until `step`.
  GlyphWarm(QString text, QFont font, int width, int height, int line_height, WarmedGlyphs& warmed);
  ~GlyphWarm();
  GlyphWarm(const GlyphWarm&) = delete;
  GlyphWarm& operator=(const GlyphWarm&) = delete;

  // Lays out and draws the next lines until `budget` has passed, finishing the line it is in and
  // drawing one line at least, then lays out the paragraphs below the height, one at least; true
  // once the text ends.
  bool step(std::chrono::nanoseconds budget);

  bool done() const { return done_; }
  // The width the lines are broken at.
  int width() const { return width_; }

 private:
  // The next paragraph of the text, moving past it; none once the text ends.
  std::optional<QStringView> take_paragraph();

  QString text_;
  QFont font_;
  int width_;
  int height_;
  int line_height_;
  WarmedGlyphs& warmed_;
  // Where the next paragraph starts in the text, and how far down the lines laid out so far reach.
  qsizetype next_ = 0;
  double y_ = 0;
  // The paragraph being drawn, where it starts in the text, and its next line to draw.
  std::unique_ptr<QTextLayout> paragraph_;
  qsizetype paragraph_start_ = 0;
  int line_ = 0;
  bool done_ = false;
  // One line tall: each line is drawn over the last, as only the font engines' caches are wanted.
  QImage sheet_;
};

}  // namespace tessomar_desktop::editor
