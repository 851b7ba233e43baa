#include "desktop/editor/markdown_highlighter.h"

#include <QElapsedTimer>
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
#include "platform/memory.h"

namespace tessomar_desktop::editor {

namespace {

constexpr std::size_t kScopes = static_cast<std::size_t>(Scope::strong) + 1;
// Above this many units a parse of the Markdown grammar costs more than a keystroke may, so it waits
// for a pause in typing; the edited lines keep the structure they had until then.
constexpr std::size_t kParseAtOnceUnits = 32 * 1024;
constexpr int kSettleDelayMs = 300;
// Above this many units, a text taken whole is parsed on a worker and coloured in steps: its parse
// and the colouring of all its lines would take longer than a frame.
constexpr std::size_t kColourAtOnceUnits = 128 * 1024;
// What one screen of the editor shows at most (a few screens of Chinese prose), taken from the line
// at the top of the view.
constexpr int kViewUnits = 4 * 1024;
// The stretch parsed to colour lines before the whole text is parsed (a quarter of it before the
// lines asked for), and how far its ends may move to fall between paragraphs.
constexpr std::uint32_t kWindowUnits = 6 * 1024;
// A step of the colouring of waiting lines gives lines their formats for at most this long, which
// leaves room in a frame for marking them for layout.
constexpr qint64 kStepNs = 3'000'000;

QColor to_colour(const Rgba& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

// The document's text of [from, to) with line feeds for block ends, with room for `slack` more.
std::u16string document_text(QTextDocument* document, int from, int to, std::size_t slack = 0) {
  QTextCursor cursor(document);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  QString piece = cursor.selectedText();
  piece.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  std::u16string out;
  out.reserve(static_cast<std::size_t>(piece.size()) + slack);
  out.append(reinterpret_cast<const char16_t*>(piece.utf16()), static_cast<std::size_t>(piece.size()));
  return out;
}

}  // namespace

// Colours one line from the tree; Qt calls it for the lines an edit touched.
class MarkdownHighlighter::Painter : public QSyntaxHighlighter {
 public:
  Painter(QTextDocument* document, MarkdownHighlighter& owner) : QSyntaxHighlighter(document), owner_(owner) { take_theme(); }

  void take_theme() {
    const HighlightTheme& theme = theme::current_kit().highlight;
    std::array<std::optional<QColor>, kScopes> colours;
    coloured_ = 0;
    for (std::size_t i = 0; i < kScopes; ++i) {
      const std::string_view name = scope_name(static_cast<Scope>(i));
      for (const auto& [key, colour] : theme.syntax) {
        if (!name.empty() && key == name) colours[i] = to_colour(colour);
      }
      if (colours[i]) coloured_ = static_cast<ColouredScopes>(coloured_ | 1U << i);
    }
    for (std::size_t look = 0; look < kLooks; ++look) {
      QTextCharFormat format;
      if (const std::size_t colour = look & kLookColour; colour > 0 && colour <= kScopes && colours[colour - 1]) {
        format.setForeground(*colours[colour - 1]);
      }
      if ((look & kLookItalic) != 0) format.setFontItalic(true);
      if ((look & kLookBold) != 0) format.setFontWeight(QFont::DemiBold);
      formats_[look] = format;
    }
  }

  ColouredScopes coloured() const { return coloured_; }

  // The formats of the runs of one line starting at `from`.
  QList<QTextLayout::FormatRange> formats(std::uint32_t from, const LookRun* run, const LookRun* end) const {
    QList<QTextLayout::FormatRange> out;
    for (; run != end; ++run) out.append({static_cast<int>(run->start - from), static_cast<int>(run->length), formats_[run->look]});
    return out;
  }

  // The formats of the line at `from` holding `text`, as runs.
  QList<QTextLayout::FormatRange> runs(int from, const QString& text) {
    if (!owner_.markdown_ || text.isEmpty()) return {};
    const auto start = static_cast<std::uint32_t>(from);
    const auto to = start + static_cast<std::uint32_t>(text.size());
    const std::vector<ScopeRange> scopes = owner_.scopes_for(start, to);
    if (scopes.empty()) return {};
    looks_of(scopes, start, to, coloured_, looks_);
    runs_.clear();
    add_look_runs(looks_, start, start, to, runs_);
    return formats(start, runs_.data(), runs_.data() + runs_.size());
  }

 protected:
  void highlightBlock(const QString& text) override {
    if (owner_.deferring_) return;
    for (const QTextLayout::FormatRange& r : runs(currentBlock().position(), text)) setFormat(r.start, r.length, r.format);
  }

 private:
  MarkdownHighlighter& owner_;
  // The format of every look, and the scopes the theme colours.
  std::array<QTextCharFormat, kLooks> formats_;
  ColouredScopes coloured_ = 0;
  std::vector<Look> looks_;
  std::vector<LookRun> runs_;
};

MarkdownHighlighter::MarkdownHighlighter(QTextDocument* document) : QObject(document), document_(document) {
  reset_from_document();
  // The tree must follow the edit before Qt colours the edited lines, and the lines whose
  // structure changed elsewhere are coloured after: the painter's own connection sits between.
  connect(document, &QTextDocument::contentsChange, this, &MarkdownHighlighter::before_colouring);
  painter_ = new Painter(document, *this);
  after_colouring_ = connect(document, &QTextDocument::contentsChange, this, &MarkdownHighlighter::after_colouring);
  settle_timer_.setSingleShot(true);
  settle_timer_.setInterval(kSettleDelayMs);
  connect(&settle_timer_, &QTimer::timeout, this, &MarkdownHighlighter::settle_in_background);
  step_timer_.setSingleShot(true);
  step_timer_.setInterval(0);
  connect(&step_timer_, &QTimer::timeout, this, &MarkdownHighlighter::colour_step);
}

void MarkdownHighlighter::wait_from_view() {
  const auto size = static_cast<std::uint32_t>(text_.size());
  const auto view = static_cast<std::uint32_t>(std::clamp(view_at_, 0, static_cast<int>(size)));
  to_colour_ = merge_spans({{view, size}});
  if (view > 0) to_colour_.push_back({0, view});
}

void MarkdownHighlighter::recolour_all() {
  viewed_.reset();
  looks_.reset();
  if (markdown_ && text_.size() > kColourAtOnceUnits) {
    // Every line waits again, those in view coloured at once, the others from looks found on a
    // worker.
    wait_from_view();
    colour_in_view(view_at_);
    settle_in_background();
    return;
  }
  to_colour_.clear();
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
  deferring_ = false;
  reattach_painter();
  if (!replaced_) reset_from_document();
  // A long text shows from its start: the lines there are coloured before the first paint.
  if (!to_colour_.empty()) colour_in_view(0);
}

void MarkdownHighlighter::reattach_painter() {
  if (!painter_detached_) return;
  // Back in its place, between the tree's update and the colouring after.
  painter_detached_ = false;
  disconnect(after_colouring_);
  connect(document_, SIGNAL(contentsChange(int,int,int)), painter_, SLOT(_q_reformatBlocks(int,int,int)));
  after_colouring_ = connect(document_, &QTextDocument::contentsChange, this, &MarkdownHighlighter::after_colouring);
}

void MarkdownHighlighter::take_arriving(const std::function<void()>& put, bool front) {
  settle_timer_.stop();
  // Qt would colour every new line from a parse of the stretch around it, for lines nobody sees
  // yet: they wait for the whole text's parse, as a long text taken whole does.
  painter_detached_ = painter_detached_ || disconnect(document_, SIGNAL(contentsChange(int,int,int)), painter_,
                                                      SLOT(_q_reformatBlocks(int,int,int)));
  deferring_ = true;
  arriving_ = true;
  arriving_front_ = front;
  put();
  arriving_ = false;
  arriving_front_ = false;
  deferring_ = false;
  reattach_painter();
}

void MarkdownHighlighter::start_afresh() {
  take_document_text();
  ++text_generation_;
  tree_.reset_unparsed(text_);
  to_colour_ = {{0, static_cast<std::uint32_t>(text_.size())}};
  view_at_ = 0;
  step_timer_.stop();
  settle_in_background();
}

std::vector<ScopeRange> MarkdownHighlighter::scopes_for(std::uint32_t from, std::uint32_t to) {
  if (tree_.parsed() || !tree_.unsettled()) return tree_.scopes(from, to);
  const std::u16string_view text(text_);
  const auto size = static_cast<std::uint32_t>(text.size());
  to = std::min(to, size);
  if (from >= to) return {};
  if (!window_ || window_generation_ != text_generation_ || from < window_from_ ||
      to > window_from_ + window_text_.size()) {
    // The stretch starts and ends between paragraphs where one is near, so that what the lines
    // in it are does not hang on text outside it.
    std::uint32_t begin = from > kWindowUnits / 4 ? from - kWindowUnits / 4 : 0;
    std::uint32_t end = std::min(size, std::max(to, from + kWindowUnits));
    if (begin > 0) {
      const std::size_t gap = text.rfind(u"\n\n", begin);
      if (gap != std::u16string_view::npos && begin - gap <= kWindowUnits) begin = static_cast<std::uint32_t>(gap + 2);
    }
    if (end < size) {
      const std::size_t gap = text.find(u"\n\n", end);
      if (gap != std::u16string_view::npos && gap - end <= kWindowUnits) end = static_cast<std::uint32_t>(gap + 1);
    }
    begin = std::min(begin, from);
    end = std::max(end, to);
    window_text_.assign(text.substr(begin, end - begin));
    window_from_ = begin;
    window_generation_ = text_generation_;
    if (!window_) window_ = std::make_unique<MarkdownScopes>();
    window_->reset(window_text_);
  }
  std::vector<ScopeRange> out = window_->scopes(from - window_from_, to - window_from_);
  for (ScopeRange& r : out) {
    r.start += window_from_;
    r.end += window_from_;
  }
  return out;
}

std::optional<QList<QTextLayout::FormatRange>> MarkdownHighlighter::looked(const QTextBlock& block) const {
  if (!looks_ || looks_generation_ != text_generation_ || !markdown_) return std::nullopt;
  const auto from = static_cast<std::uint32_t>(block.position());
  const auto to = from + static_cast<std::uint32_t>(std::max(0, block.length() - 1));
  const std::vector<Span>& lines = looks_->lines;
  const auto covering = std::upper_bound(lines.begin(), lines.end(), from, [](std::uint32_t at, const Span& s) { return at < s.start; });
  if (covering == lines.begin() || std::prev(covering)->end < to) return std::nullopt;
  const std::vector<LookRun>& runs = looks_->runs;
  const auto first = std::lower_bound(runs.begin(), runs.end(), from, [](const LookRun& r, std::uint32_t at) { return r.start < at; });
  const auto last = std::lower_bound(first, runs.end(), to, [](const LookRun& r, std::uint32_t at) { return r.start < at; });
  return painter_->formats(from, runs.data() + (first - runs.begin()), runs.data() + (last - runs.begin()));
}

bool MarkdownHighlighter::give_formats(const QTextBlock& block) {
  QTextLayout* layout = block.layout();
  // Composing text keeps its own formats, which only Qt's recolouring leaves in place.
  if (!layout->preeditAreaText().isEmpty()) {
    painter_->rehighlightBlock(block);
    return false;
  }
  std::optional<QList<QTextLayout::FormatRange>> found = looked(block);
  QList<QTextLayout::FormatRange> runs = found ? std::move(*found) : painter_->runs(block.position(), block.text());
  if (runs == layout->formats()) return false;
  layout->setFormats(runs);
  return true;
}

int MarkdownHighlighter::colour_lines(int from, int to) {
  int dirty_from = std::numeric_limits<int>::max();
  int dirty_to = -1;
  int reached = from;
  recolouring_ = true;
  for (QTextBlock block = document_->findBlock(from); block.isValid() && block.position() < to;
       block = block.next()) {
    reached = block.position() + block.length();
    if (!give_formats(block)) continue;
    dirty_from = std::min(dirty_from, block.position());
    dirty_to = std::max(dirty_to, block.position() + block.length());
  }
  if (dirty_to >= 0) document_->markContentsDirty(dirty_from, dirty_to - dirty_from);
  recolouring_ = false;
  return reached;
}

void MarkdownHighlighter::colour_in_view(int position) {
  view_at_ = position;
  if (to_colour_.empty()) return;
  const QTextBlock first = document_->findBlock(position);
  const int from = first.isValid() ? first.position() : 0;
  // The same view of the same text, coloured from the same parse, is coloured already.
  const bool parsed = tree_.parsed();
  if (viewed_ && viewed_->from == from && viewed_->generation == text_generation_ && viewed_->parsed == parsed) return;
  const int reached = colour_lines(from, from + kViewUnits);
  viewed_ = Viewed{from, text_generation_, parsed};
  if (!parsed) return;
  // Coloured from the whole text's parse: these lines wait no longer.
  std::vector<Span> rest;
  for (const Span& s : to_colour_) {
    if (static_cast<int>(s.end) <= from || static_cast<int>(s.start) >= reached) {
      rest.push_back(s);
      continue;
    }
    if (static_cast<int>(s.start) < from) rest.push_back({s.start, static_cast<std::uint32_t>(from)});
    if (static_cast<int>(s.end) > reached) rest.push_back({static_cast<std::uint32_t>(reached), s.end});
  }
  to_colour_ = std::move(rest);
}

void MarkdownHighlighter::colour_step() {
  // The lines wait for the looks of the text as it is now: an edit since the last ones came asks
  // for new ones at the pause after it.
  if (!looks_ || looks_generation_ != text_generation_) return;
  QElapsedTimer spent;
  spent.start();
  int dirty_from = std::numeric_limits<int>::max();
  int dirty_to = -1;
  recolouring_ = true;
  while (!to_colour_.empty() && spent.nsecsElapsed() < kStepNs) {
    Span& next = to_colour_.front();
    QTextBlock block = document_->findBlock(static_cast<int>(next.start));
    while (block.isValid() && block.position() < static_cast<int>(next.end) && spent.nsecsElapsed() < kStepNs) {
      if (give_formats(block)) {
        dirty_from = std::min(dirty_from, block.position());
        dirty_to = std::max(dirty_to, block.position() + block.length());
      }
      next.start = static_cast<std::uint32_t>(block.position() + block.length());
      block = block.next();
    }
    if (!block.isValid() || next.start >= next.end) to_colour_.erase(to_colour_.begin());
  }
  if (dirty_to >= 0) document_->markContentsDirty(dirty_from, dirty_to - dirty_from);
  recolouring_ = false;
  if (!to_colour_.empty()) {
    step_timer_.start();
    return;
  }
  looks_.reset();
  window_.reset();
  std::u16string().swap(window_text_);
}

void MarkdownHighlighter::shift_waiting(int start, int old_end, int new_end) {
  const std::int64_t delta = static_cast<std::int64_t>(new_end) - old_end;
  std::vector<Span> out;
  for (const Span& s : to_colour_) {
    std::int64_t from = s.start, to = s.end;
    if (to <= start) {
      // Before the edit.
    } else if (from >= old_end) {
      from += delta;
      to += delta;
    } else {
      // Across the edit: the edited stretch as it is now is part of it.
      from = std::min<std::int64_t>(from, start);
      to = std::max<std::int64_t>(new_end, to + delta);
    }
    if (to > from) out.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)});
  }
  to_colour_ = std::move(out);
}

void MarkdownHighlighter::settle() {
  settle_timer_.stop();
  recolour_settled(tree_.settle());
}

void MarkdownHighlighter::settle_in_background() {
  settle_timer_.stop();
  // The lines waiting, and those the parse changes, are given their looks on the worker too.
  std::optional<LooksWanted> wanted;
  if (markdown_) wanted = LooksWanted{to_colour_, painter_->coloured()};
  // A long text keeps the trees of the pieces around the view (and the edits) only: the trees of
  // a whole long card held fifteen times its text.
  std::optional<Span> keep;
  if (text_.size() > kColourAtOnceUnits) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    const auto view = static_cast<std::uint32_t>(std::clamp(view_at_, 0, static_cast<int>(size)));
    constexpr auto kAround = static_cast<std::uint32_t>(kViewUnits);
    keep = Span{view > kAround ? view - kAround : 0, std::min(size, view + 2 * kAround)};
  }
  std::shared_ptr<BackgroundParse> job = tree_.background_parse(std::move(wanted), keep);
  if (!job) return;
  // A text's first parse colours every line, from the view on.
  const bool first = !tree_.parsed();
  // A parse of a long card took a tenth of a second and more, and colouring its lines seconds:
  // the editor would stall at every pause in typing. The answer is this highlighter's, not the
  // window's: it is dropped once the highlighter is gone.
  run_on_pool(
      this,
      [job] {
        run_background_parse(*job);
        return job;
      },
      [first, long_text = keep.has_value()](MarkdownHighlighter& self, std::shared_ptr<BackgroundParse> answered) {
        self.take_answer(*answered, first);
        // What the answer did not hand over (a dropped answer's tree, the copy of the text) takes
        // a tenth of a second to free for a long card: the pool frees it, and nothing answers.
        // A long text's first parse built the trees of all its pieces on a worker, whose heap
        // keeps their memory unless it is handed back.
        work_pool().start([answered = std::move(answered), trim = first && long_text]() mutable {
          answered.reset();
          if (trim) platform::give_back_freed_memory();
        });
      });
}

void MarkdownHighlighter::take_answer(BackgroundParse& job, bool first) {
  std::optional<BackgroundAnswer> answer = tree_.take_background_parse(job);
  if (!answer) return;
  viewed_.reset();
  if (!answer->looks || !markdown_) {
    if (first) {
      recolour_all();
    } else {
      recolour_settled(std::move(answer->changed));
    }
    return;
  }
  // The looks hold the lines that waited and those the parse changed.
  if (first) {
    wait_from_view();
  } else {
    to_colour_ = answer->looks->lines;
  }
  // A theme installed while the looks were found colours other scopes: they are found again.
  if (answer->looks->coloured != painter_->coloured()) {
    settle_in_background();
    return;
  }
  looks_ = std::move(answer->looks);
  looks_generation_ = text_generation_;
  if (text_.size() <= kColourAtOnceUnits) {
    // A text this short is coloured at once.
    for (const Span& s : to_colour_) colour_lines(static_cast<int>(s.start), static_cast<int>(s.end) + 1);
    to_colour_.clear();
    looks_.reset();
    return;
  }
  colour_in_view(view_at_);
  step_timer_.start();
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
      if (!give_formats(block)) continue;
      dirty_from = std::min(dirty_from, block.position());
      dirty_to = std::max(dirty_to, block.position() + block.length());
    }
  }
  if (dirty_to >= 0) document_->markContentsDirty(dirty_from, dirty_to - dirty_from);
}

MarkdownHighlighter::~MarkdownHighlighter() = default;

void MarkdownHighlighter::take_document_text() {
  // Room for typing on: the first key into a copy of exactly its size would double it.
  const auto units = static_cast<std::size_t>(std::max(0, document_->characterCount() - 1));
  text_ = document_text(document_, 0, document_->characterCount() - 1, units / 32 + 256);
}

void MarkdownHighlighter::reset_from_document() {
  take_document_text();
  ++text_generation_;
  if (markdown_) tree_.reset(text_);
}

void MarkdownHighlighter::set_markdown(bool on) {
  if (markdown_ == on) return;
  markdown_ = on;
  settle_timer_.stop();
  if (on && text_.size() > kColourAtOnceUnits) {
    // Parsed on a worker, as the colouring below asks.
    tree_.reset_unparsed(text_);
  } else if (on) {
    tree_.reset(text_);
  }
  recolour_all();
}

void MarkdownHighlighter::refresh_theme() {
  painter_->take_theme();
  recolour_all();
}

void MarkdownHighlighter::before_colouring(int position, int removed, int) {
  pending_.clear();
  // A whole new text is parsed afresh before Qt colours its lines, so they are coloured once; a
  // long one is parsed on a worker and its lines wait.
  if (replacing_) {
    replaced_ = true;
    looks_.reset();
    window_.reset();
    std::u16string().swap(window_text_);
    // A long text's tree is freed on a worker rather than here, as the card is left.
    if (text_.size() > kColourAtOnceUnits) {
      if (std::function<void()> free_tree = tree_.let_go_of_tree()) work_pool().start(std::move(free_tree));
    }
    if (markdown_ && document_->characterCount() - 1 > static_cast<int>(kColourAtOnceUnits)) {
      deferring_ = true;
      // Qt's colouring would still visit every line of the new text for nothing; where its
      // connection can be taken off, it is left out of this change (a connection taken off while
      // its signal runs is not called).
      painter_detached_ = painter_detached_ ||
                          disconnect(document_, SIGNAL(contentsChange(int,int,int)), painter_,
                                     SLOT(_q_reformatBlocks(int,int,int)));
      start_afresh();
      return;
    }
    to_colour_.clear();
    step_timer_.stop();
    reset_from_document();
    return;
  }
  if (arriving_) {
    // More of the text, on at its end or its start: followed, not parsed.
    const int came = document_->characterCount() - 1 - static_cast<int>(text_.size());
    const int from = arriving_front_ ? 0 : static_cast<int>(text_.size());
    const std::u16string more = document_text(document_, from, from + came);
    if (arriving_front_) {
      text_.insert(0, more);
      shift_waiting(0, 0, came);
      view_at_ += came;
    } else {
      text_ += more;
    }
    ++text_generation_;
    looks_.reset();
    viewed_.reset();
    if (markdown_) tree_.reset_unparsed(text_);
    to_colour_.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(from + came)});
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
  ++text_generation_;
  shift_waiting(start, old_end, new_end);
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
