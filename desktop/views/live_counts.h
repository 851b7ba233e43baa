#pragma once
// The status line's figures of the card being edited, kept from each edit of the editor's
// document: the characters the author wrote (`data::word_count`, the count the statistics use) and
// the outline's headings, held line by line in the document's blocks. An edit counts again the
// lines it touched, and the lines after them only while the outline's walk leaves them in another
// state (a fence opened or closed), never the whole text; a line the edit removed takes its share
// of the totals with it. A text put in whole (a card opened) is counted at the first question after
// it, once.
//
// The per-line sum is the whole text's count for every card kind whose count adds up over lines
// (Markdown and plain text); a Typst card's code can run over lines, so its count is the caller's
// (see `adds_up`). UI thread only, like the document.

#include <QObject>
#include <QTextBlock>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "project/outline.h"

class QTextDocument;

namespace tessomar_desktop {

class LiveCounts : public QObject {
  Q_OBJECT
 public:
  // `format_only` says whether a change the document reports now is only new colours (the text as
  // it was): those are not counted again.
  LiveCounts(QTextDocument* document, std::function<bool()> format_only);
  ~LiveCounts() override;

  // The card's format ("md", "txt", "typ", none): which outline its lines have. A new format
  // counts every line again at the next question.
  void set_format(std::optional<std::string> format);
  // Whether the characters of the card's kind add up over its lines (all but Typst).
  bool adds_up() const;
  // The characters written in the whole text, as `data::word_count(text)` counts them.
  std::size_t written();
  bool has_outline();
  // The title of the section that holds `block`'s line; none before the first heading or without
  // an outline. Found by walking back from the line to its heading, from where the last answer
  // left off while the outline stays the same.
  std::optional<std::string> section_at(const QTextBlock& block);

  // Lines counted since the counts were made, for tests that an edit counts only what it touched.
  std::uint64_t lines_counted() const { return lines_counted_; }

 private:
  struct Totals;
  class Facts;
  void changed(int position, int removed, int added);
  // Counts one line again from the walk's state after the line before.
  void count_line(const QTextBlock& block);
  // Whether the line after `block` was counted from the state `block` leaves: then the lines from
  // there on stand as they are.
  bool walked_from(const QTextBlock& block) const;
  // The title of the heading on the counted line `block`, read again from its text.
  std::optional<std::string> heading_of(const QTextBlock& block) const;
  void count_all();
  Facts* facts_of(const QTextBlock& block) const;

  QTextDocument* document_;
  std::function<bool()> format_only_;
  std::optional<std::string> format_;
  std::shared_ptr<Totals> totals_;
  // The lines' facts are wanted afresh: a whole text was put in, or the format changed.
  bool stale_ = true;
  std::uint64_t lines_counted_ = 0;
  // The last answer of `section_at`: the line asked, the heading's line found (invalid: none), and
  // the outline's generation it holds for.
  struct Found {
    QTextBlock asked;
    QTextBlock heading;
    std::uint64_t generation = 0;
  };
  std::optional<Found> found_;
};

}  // namespace tessomar_desktop
