#include "desktop/views/live_counts.h"

#include <QTextDocument>

#include <algorithm>

#include "common/card_format.h"
#include "desktop/session/card_list.h"

namespace tessomar_desktop {

namespace outline = tessomar_project::outline;

namespace {

// An edit larger than this (a text put in whole, a long paste undone) is counted at the next
// question instead of line by line as the document reports it.
constexpr int kEagerUnits = 1 << 16;

}  // namespace

struct LiveCounts::Totals {
  std::size_t written = 0;
  std::size_t headings = 0;
  // Moves whenever a line's heading or fence state changes or a line goes: the answers of
  // `section_at` hold while it stays.
  std::uint64_t generation = 0;
};

// What one line adds to the totals. Qt deletes it with its line, and it takes its share with it.
// A long card has one per line, so it is kept small: a heading's title is read again from its line
// when asked, and a fence is packed into one word (a line is shorter than 2^31 units).
class LiveCounts::Facts : public QTextBlockUserData {
 public:
  explicit Facts(std::shared_ptr<Totals> totals) : totals_(std::move(totals)) {}
  ~Facts() override {
    totals_->written -= written_;
    if (heading_) --totals_->headings;
    ++totals_->generation;
  }
  Facts(const Facts&) = delete;
  Facts& operator=(const Facts&) = delete;

  bool counts_for(const std::shared_ptr<Totals>& totals) const { return totals_ == totals; }
  bool heading() const { return heading_; }
  std::optional<outline::Fence> open_before() const { return unpacked(open_before_); }
  std::optional<outline::Fence> open_after() const { return unpacked(open_after_); }

  // Takes the line's new facts, found with the fence state `open_before` before it.
  void take(std::size_t written, bool heading, const std::optional<outline::Fence>& open_before,
            const std::optional<outline::Fence>& open_after) {
    totals_->written += written;
    totals_->written -= written_;
    written_ = static_cast<std::uint32_t>(written);
    if (heading != heading_) {
      if (heading_) --totals_->headings;
      if (heading) ++totals_->headings;
      heading_ = heading;
      ++totals_->generation;
    }
    open_before_ = packed(open_before);
    const std::uint32_t after = packed(open_after);
    if (after == open_after_) return;
    open_after_ = after;
    ++totals_->generation;
  }

 private:
  // None is 0; a fence is its run and whether its mark is '~'.
  static std::uint32_t packed(const std::optional<outline::Fence>& fence) {
    return fence ? static_cast<std::uint32_t>(fence->run << 1) | (fence->mark == '~' ? 1U : 0U) : 0;
  }
  static std::optional<outline::Fence> unpacked(std::uint32_t fence) {
    if (fence == 0) return std::nullopt;
    return outline::Fence{(fence & 1) != 0 ? '~' : '`', fence >> 1};
  }
  std::shared_ptr<Totals> totals_;
  std::uint32_t written_ = 0;
  std::uint32_t open_before_ = 0;
  std::uint32_t open_after_ = 0;
  bool heading_ = false;
};

LiveCounts::LiveCounts(QTextDocument* document, std::function<bool()> format_only)
    : QObject(document), document_(document), format_only_(std::move(format_only)), totals_(std::make_shared<Totals>()) {
  connect(document_, &QTextDocument::contentsChange, this, &LiveCounts::changed);
}

LiveCounts::~LiveCounts() = default;

void LiveCounts::set_format(std::optional<std::string> format) {
  if (format == format_) return;
  format_ = std::move(format);
  stale_ = true;
}

bool LiveCounts::adds_up() const {
  return !format_ || tessomar_common::card_format(*format_) != tessomar_common::CardFormat::typ;
}

std::size_t LiveCounts::written() {
  if (stale_) count_all();
  return totals_->written;
}

bool LiveCounts::has_outline() {
  if (stale_) count_all();
  return totals_->headings > 0;
}

std::optional<std::string> LiveCounts::section_at(const QTextBlock& block) {
  if (stale_) count_all();
  if (totals_->headings == 0 || !block.isValid()) return std::nullopt;
  // The outline is the same as at the last answer: a line between that answer's heading and the
  // line asked then has the same heading, and a walk back from a later line may stop where the
  // last one started.
  const bool same = found_ && found_->generation == totals_->generation;
  QTextBlock heading;
  if (same && found_->asked.position() >= block.position() &&
      (!found_->heading.isValid() || found_->heading.position() <= block.position())) {
    heading = found_->heading;
  } else {
    for (QTextBlock b = block; b.isValid(); b = b.previous()) {
      if (same && b == found_->asked) {
        heading = found_->heading;
        break;
      }
      if (const Facts* facts = facts_of(b); facts != nullptr && facts->heading()) {
        heading = b;
        break;
      }
    }
  }
  found_ = Found{block, heading, totals_->generation};
  if (!heading.isValid()) return std::nullopt;
  return heading_of(heading);
}

std::optional<std::string> LiveCounts::heading_of(const QTextBlock& block) const {
  std::optional<outline::LineWalk> walk = outline::LineWalk::of(format_);
  if (!walk) return std::nullopt;
  walk->set_open(facts_of(block)->open_before());
  std::optional<outline::Section> found = walk->step(block.text().toStdString(), 0);
  if (!found) return std::nullopt;
  return std::move(found->title);
}

LiveCounts::Facts* LiveCounts::facts_of(const QTextBlock& block) const {
  auto* facts = static_cast<Facts*>(block.userData());
  return facts != nullptr && facts->counts_for(totals_) ? facts : nullptr;
}

void LiveCounts::count_line(const QTextBlock& block) {
  std::optional<outline::LineWalk> walk = outline::LineWalk::of(format_);
  const QTextBlock before = block.previous();
  if (walk && before.isValid()) {
    if (const Facts* facts = facts_of(before)) walk->set_open(facts->open_after());
  }
  const std::optional<outline::Fence> open_before = walk ? walk->open() : std::nullopt;
  const std::string line = block.text().toStdString();
  const bool heading = walk && walk->step(line, 0).has_value();
  ++lines_counted_;
  Facts* facts = facts_of(block);
  if (facts == nullptr) {
    facts = new Facts(totals_);
    // The block owns its facts from here on (and deletes any it held before).
    QTextBlock(block).setUserData(facts);
  }
  facts->take(data::word_count(line), heading, open_before, walk ? walk->open() : std::nullopt);
}

bool LiveCounts::walked_from(const QTextBlock& block) const {
  const Facts* facts = facts_of(block);
  const QTextBlock after = block.next();
  const Facts* next = after.isValid() ? facts_of(after) : nullptr;
  return next != nullptr && facts != nullptr && next->open_before() == facts->open_after();
}

void LiveCounts::count_all() {
  // Facts counted for the old totals leave them as their lines go; the new totals start empty.
  totals_ = std::make_shared<Totals>();
  found_.reset();
  stale_ = false;
  for (QTextBlock b = document_->begin(); b.isValid(); b = b.next()) count_line(b);
}

void LiveCounts::changed(int position, int removed, int added) {
  if (stale_ || (format_only_ && format_only_())) return;
  // The document's end is one past its last character: its own final paragraph separator.
  const int end = std::min(position + added, document_->characterCount() - 1);
  // A text put in whole replaces every line at once, however short it is.
  if (removed > kEagerUnits || added > kEagerUnits || (position == 0 && end == document_->characterCount() - 1)) {
    stale_ = true;
    return;
  }
  const QTextBlock last = document_->findBlock(end);
  // Past the edit, a line is walked again only while the state before it is not the one it was
  // counted with.
  bool past_edit = false;
  for (QTextBlock b = document_->findBlock(position); b.isValid(); b = b.next()) {
    count_line(b);
    if (b == last) past_edit = true;
    if (past_edit && walked_from(b)) break;
  }
}

}  // namespace tessomar_desktop
