#include "desktop/editor/markdown_highlighter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>

#include "desktop/pool/work_pool.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::editor {

namespace {

constexpr std::size_t kScopes = static_cast<std::size_t>(Scope::strong) + 1;
// Above this many units a parse of the Markdown grammar costs more than a keystroke may, so it waits
// for a pause in typing; the edited lines keep the structure they had until then.
constexpr std::size_t kParseAtOnceUnits = 32 * 1024;
constexpr int kSettleDelayMs = 300;

QColor to_colour(const Rgba& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

// The document's text of [from, to) with line feeds for block ends.
std::u16string document_text(QTextDocument* document, int from, int to) {
  QTextCursor cursor(document);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  QString piece = cursor.selectedText();
  piece.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return std::u16string(reinterpret_cast<const char16_t*>(piece.utf16()), static_cast<std::size_t>(piece.size()));
}

}  // namespace

// Colours one line from the tree; Qt calls it for the lines an edit touched.
class MarkdownHighlighter::Painter : public QSyntaxHighlighter {
 public:
  Painter(QTextDocument* document, MarkdownHighlighter& owner) : QSyntaxHighlighter(document), owner_(owner) { take_theme(); }

  void take_theme() {
    const HighlightTheme& theme = theme::current_kit().highlight;
    for (std::size_t i = 0; i < kScopes; ++i) {
      QTextCharFormat format;
      const auto scope = static_cast<Scope>(i);
      const std::string_view name = scope_name(scope);
      for (const auto& [key, colour] : theme.syntax) {
        if (!name.empty() && key == name) format.setForeground(to_colour(colour));
      }
      if (scope == Scope::emphasis) format.setFontItalic(true);
      if (scope == Scope::strong || scope == Scope::title) format.setFontWeight(QFont::DemiBold);
      formats_[i] = format;
    }
  }

  // The formats of the line at `from` holding `text`, as runs.
  QList<QTextLayout::FormatRange> runs(int from, const QString& text) {
    QList<QTextLayout::FormatRange> out;
    if (!owner_.markdown_ || text.isEmpty()) return out;
    const auto start = static_cast<std::uint32_t>(from);
    const auto to = start + static_cast<std::uint32_t>(text.size());
    line_.assign(static_cast<std::size_t>(text.size()), QTextCharFormat());
    for (const ScopeRange& r : owner_.tree_.scopes(start, to)) {
      const QTextCharFormat& add = formats_[static_cast<std::size_t>(r.scope)];
      for (std::uint32_t at = r.start; at < r.end; ++at) line_[at - start].merge(add);
    }
    int run = 0;
    for (int at = 1; at <= text.size(); ++at) {
      if (at == text.size() || line_[static_cast<std::size_t>(at)] != line_[static_cast<std::size_t>(run)]) {
        if (line_[static_cast<std::size_t>(run)] != QTextCharFormat()) out.append({run, at - run, line_[static_cast<std::size_t>(run)]});
        run = at;
      }
    }
    return out;
  }

 protected:
  void highlightBlock(const QString& text) override {
    for (const QTextLayout::FormatRange& r : runs(currentBlock().position(), text)) setFormat(r.start, r.length, r.format);
  }

 private:
  MarkdownHighlighter& owner_;
  std::array<QTextCharFormat, kScopes> formats_;
  std::vector<QTextCharFormat> line_;
};

MarkdownHighlighter::MarkdownHighlighter(QTextDocument* document) : QObject(document), document_(document) {
  reset_from_document();
  // The tree must follow the edit before Qt colours the edited lines, and the lines whose
  // structure changed elsewhere are coloured after: the painter's own connection sits between.
  connect(document, &QTextDocument::contentsChange, this, &MarkdownHighlighter::before_colouring);
  painter_ = new Painter(document, *this);
  connect(document, &QTextDocument::contentsChange, this, &MarkdownHighlighter::after_colouring);
  settle_timer_.setSingleShot(true);
  settle_timer_.setInterval(kSettleDelayMs);
  connect(&settle_timer_, &QTimer::timeout, this, &MarkdownHighlighter::settle_in_background);
}

void MarkdownHighlighter::recolour_all() {
  recolouring_ = true;
  painter_->rehighlight();
  recolouring_ = false;
}

void MarkdownHighlighter::replace_text(const std::function<void()>& replace) {
  settle_timer_.stop();
  replacing_ = true;
  replaced_ = false;
  replace();
  replacing_ = false;
  if (!replaced_) reset_from_document();
}

void MarkdownHighlighter::settle() {
  settle_timer_.stop();
  recolour_settled(tree_.settle());
}

void MarkdownHighlighter::settle_in_background() {
  settle_timer_.stop();
  std::shared_ptr<BackgroundParse> job = tree_.background_parse();
  if (!job) return;
  QPointer<MarkdownHighlighter> self(this);
  // A parse of a long card took a tenth of a second and more: the editor would stall at every
  // pause in typing.
  work_pool().start([job, self] {
    run_background_parse(*job);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [job, self] {
      if (!self) return;
      if (std::optional<std::vector<Span>> spans = self->tree_.take_background_parse(*job)) self->recolour_settled(std::move(*spans));
    }, Qt::QueuedConnection);
  });
}

void MarkdownHighlighter::recolour_settled(std::vector<Span> spans) {
  // No line was coloured by Qt for this: every touched line is.
  coloured_from_ = std::numeric_limits<int>::max();
  recolouring_ = true;
  recolour(std::move(spans));
  recolouring_ = false;
}

void MarkdownHighlighter::recolour(std::vector<Span> spans) {
  // A pause after steady typing in one paragraph answers that paragraph once per key: each line
  // is coloured once.
  const std::vector<Span> merged = merge_spans(std::move(spans));
  // Qt's own recolouring of a line lays it out twice, off screen or not: the lines a parse
  // changed are given their formats here and laid out when they are next shown, all in one change.
  int dirty_from = std::numeric_limits<int>::max();
  int dirty_to = -1;
  for (const Span& span : merged) {
    for (QTextBlock block = document_->findBlock(static_cast<int>(span.start));
         block.isValid() && block.position() <= static_cast<int>(span.end); block = block.next()) {
      // Qt has just coloured the lines the edit itself covered.
      if (block.position() >= coloured_from_ && block.position() + block.length() <= coloured_to_ + 1) continue;
      QTextLayout* layout = block.layout();
      // Composing text keeps its own formats, which only Qt's recolouring leaves in place.
      if (!layout->preeditAreaText().isEmpty()) {
        painter_->rehighlightBlock(block);
        continue;
      }
      QList<QTextLayout::FormatRange> runs = painter_->runs(block.position(), block.text());
      if (runs == layout->formats()) continue;
      layout->setFormats(runs);
      dirty_from = std::min(dirty_from, block.position());
      dirty_to = std::max(dirty_to, block.position() + block.length());
    }
  }
  if (dirty_to >= 0) document_->markContentsDirty(dirty_from, dirty_to - dirty_from);
}

MarkdownHighlighter::~MarkdownHighlighter() = default;

void MarkdownHighlighter::reset_from_document() {
  text_ = document_text(document_, 0, document_->characterCount() - 1);
  if (markdown_) tree_.reset(text_);
}

void MarkdownHighlighter::set_markdown(bool on) {
  if (markdown_ == on) return;
  markdown_ = on;
  settle_timer_.stop();
  if (on) tree_.reset(text_);
  recolour_all();
}

void MarkdownHighlighter::refresh_theme() {
  painter_->take_theme();
  recolour_all();
}

void MarkdownHighlighter::before_colouring(int position, int removed, int) {
  pending_.clear();
  // A whole new text is parsed afresh before Qt colours its lines, so they are coloured once.
  if (replacing_) {
    replaced_ = true;
    reset_from_document();
    return;
  }
  coloured_from_ = position;
  coloured_to_ = position;
  const int new_length = document_->characterCount() - 1;
  const auto old_length = static_cast<int>(text_.size());
  const int delta = new_length - old_length;
  // Qt counts the document's closing block end in whole-text replacements; the copy has none.
  const int start = std::clamp(position, 0, std::min(old_length, new_length));
  const int old_end = std::clamp(position + removed, start, old_length);
  const int new_end = old_end + delta;
  if (new_end < start) {
    reset_from_document();
    return;
  }
  std::u16string inserted = document_text(document_, start, new_end);
  const std::u16string_view before = std::u16string_view(text_).substr(static_cast<std::size_t>(start),
                                                                          static_cast<std::size_t>(old_end - start));
  // Formatting and composing text re-announce a stretch whose characters did not change.
  if (before == inserted) return;
  std::u16string removed_text(before);
  text_.replace(static_cast<std::size_t>(start), removed_text.size(), inserted);
  if (!markdown_) return;
  const QTextBlock block = document_->findBlock(start);
  const TextPoint at{static_cast<std::uint32_t>(std::max(0, block.blockNumber())),
                     static_cast<std::uint32_t>(start - std::max(0, block.position()))};
  coloured_to_ = new_end;
  if (text_.size() <= kParseAtOnceUnits && !tree_.unsettled()) {
    pending_ = tree_.edit(text_, static_cast<std::uint32_t>(start), removed_text, static_cast<std::uint32_t>(new_end), at);
    return;
  }
  tree_.edit_later(text_, static_cast<std::uint32_t>(start), removed_text, static_cast<std::uint32_t>(new_end), at);
  settle_timer_.start();
}

void MarkdownHighlighter::after_colouring() {
  std::vector<Span> spans;
  spans.swap(pending_);
  recolour(std::move(spans));
}

}  // namespace tessomar_desktop::editor
