/*
 * Cuts a card's text into titled pieces at headings, at blank lines or at sentence ends, and
 * supplies the file names and format for them. Headings are found line by line, while sentences
 * are first marked as byte ranges of the body and only then copied out as text. Both ways track
 * code fences, so that marks inside a code block cut nothing. Text that is blank after trimming
 * never becomes a piece, so a caller may get fewer pieces than there are breaks, or none.
 */
#include "project/split_text.h"

#include "common/card_format.h"
#include "common/utf8.h"
#include "project/names.h"

namespace tessomar_project::split {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::card_text::title_of;

namespace {

// Passed to title_of for pieces without a heading of their own; a title taken from a heading is
// not held to it.
constexpr std::size_t kTitleChars = 16;

bool is_fence_line(std::string_view line) {
  std::string_view rest = utf8::trim_start(line);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

// The heading's level (1 to 6), or 0 when the line is not a heading.
std::size_t heading_level(std::string_view line) {
  std::string_view rest = utf8::trim_start(line);
  std::size_t n = 0;
  while (n < rest.size() && rest[n] == '#') ++n;
  // The space after the marks is required, so #tag, a lone # and seven marks in a row are all
  // plain text.
  if (n == 0 || n > 6 || n >= rest.size() || rest[n] != ' ') return 0;
  return n;
}

bool ends_sentence_always(char32_t c) { return c == U'。' || c == U'！' || c == U'？'; }
// An ellipsis can pause inside a sentence (我……我不知道), as a full stop can end an abbreviation:
// these end one only before white space or the line's end.
bool ends_sentence_before_space(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'…'; }
// The closing marks that belong to the sentence their end mark ends: “有人吗？”她喊 ends after ”.
bool closes_sentence(char32_t c) {
  switch (c) {
    case U'”': case U'’': case U'」': case U'』': case U'）': case U'》': case U'〉': case U'】':
    case U'〕': case U'〗': case U'〙': case U'〛': case U'］': case U'｝': case U'＂': case U'＇':
    case U'"': case U'\'': case U')': case U']': case U'}': case U'»': case U'›':
      return true;
    default:
      return false;
  }
}

}  // namespace

// Turns a run of lines into one piece, its heading line kept in the text. Only the first line is
// tried as a heading, so text before a card's first heading gets its title from title_of.
void push_section(std::vector<Piece>& out, std::span<const std::string_view> lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  std::string_view text = utf8::trim(joined);
  if (text.empty()) return;
  std::string title;
  if (!lines.empty() && heading_level(lines.front()) > 0) {
    std::string_view head = utf8::trim_start(lines.front());
    // The search cannot fail: heading_level has already found a space after the marks. "## Plan"
    // leaves " Plan", which is then trimmed.
    head.remove_prefix(head.find_first_not_of('#'));
    title = utf8::trim(head);
  } else {
    title = title_of(text, kTitleChars);
  }
  out.push_back(Piece{std::move(title), std::string(text)});
}

void flush_sentence(std::vector<Piece>& out, std::string& buffer) {
  std::string_view text = utf8::trim(buffer);
  // `text` points into `buffer`, so the piece must be copied out before the buffer is cleared.
  if (!text.empty()) out.push_back(Piece{title_of(text, kTitleChars), std::string(text)});
  buffer.clear();
}

std::vector<Piece> pieces(std::string_view body, SplitMode mode) {
  if (mode == SplitMode::paragraphs) return tessomar_common::card_text::pieces_by(body, "\n\n");
  if (mode == SplitMode::sentences) return pieces_sentence(body);
  std::vector<std::string_view> lines = utf8::lines(body);
  std::vector<Piece> out;
  bool fenced = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_fence_line(lines[i])) {
      fenced = !fenced;
      continue;
    }
    if (fenced || i == start || heading_level(lines[i]) == 0) continue;
    push_section(out, std::span(lines).subspan(start, i - start));
    start = i;
  }
  if (start < lines.size()) push_section(out, std::span(lines).subspan(start));
  return out;
}

// Returns trimmed byte ranges of `body`, in order and without overlap. Outside fences a line's end
// also ends a sentence, mark or no mark.
std::vector<Span> sentence_spans(std::string_view body) {
  std::vector<Span> out;
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t open = kNone;  // where the piece being gathered starts, kNone while there is none
  auto flush = [&](std::size_t end) {
    if (open == kNone) return;
    Span piece = tessomar_common::card_text::trimmed_span(body, open, end);
    if (piece.begin < piece.end) out.push_back(piece);
    open = kNone;
  };
  bool fenced = false;
  for (std::string_view line : utf8::lines(body)) {
    // The subtraction holds only because each line is a view into `body` itself, not a copy.
    auto at = static_cast<std::size_t>(line.data() - body.data());
    bool fence = is_fence_line(line);
    if (fence || fenced) {
      if (fence) fenced = !fenced;
      // A fenced line opens a piece but never closes one. The block therefore runs on into the
      // first sentence of the line after it, or ends there if that line is blank.
      if (open == kNone) open = at;
      continue;
    }
    std::size_t pos = 0;
    while (pos < line.size()) {
      if (open == kNone) open = at + pos;
      char32_t c = utf8::next(line, pos);
      if (!ends_sentence_always(c) && !ends_sentence_before_space(c)) continue;
      // A run of end marks is one end (你好！！, Really?!), and the closing marks after it are
      // the sentence's own.
      bool always = ends_sentence_always(c);
      // `pos` moves past a character only once it is accepted, so on a break it still stands
      // before the first one that is not part of the end. One 。 anywhere in the run makes the
      // whole run a sure end.
      for (std::size_t next = pos; next < line.size(); pos = next) {
        const char32_t d = utf8::next(line, next);
        if (ends_sentence_always(d)) {
          always = true;
        } else if (!ends_sentence_before_space(d) && !closes_sentence(d)) {
          break;
        }
      }
      std::size_t after = pos;
      // In 3.14 the stop is followed by a digit, so nothing is cut. The look ahead moves `after`,
      // not `pos`, and the next round still sees that character.
      if (always || pos == line.size() || utf8::is_white_space(utf8::next(line, after))) flush(at + pos);
    }
    flush(at + line.size());
  }
  // Only a fence that reaches the end of the body leaves a piece open here.
  flush(body.size());
  return out;
}

std::vector<Piece> pieces_sentence(std::string_view body) {
  std::vector<Piece> out;
  for (const Span& span : sentence_spans(body)) {
    // A piece holds its lines joined by line feeds, whatever line ends the card has.
    std::string buffer;
    std::string_view rest = body.substr(span.begin, span.end - span.begin);
    for (std::size_t crlf; (crlf = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(crlf + 2)) {
      buffer.append(rest.substr(0, crlf));
      buffer += '\n';
    }
    buffer.append(rest);
    flush_sentence(out, buffer);
  }
  return out;
}

// `number` counts from 1 and is padded to two digits: 3 gives "03 " before the title, 12 and 100
// stay as they are. Pieces cut at headings carry no number.
std::string piece_name(SplitMode mode, std::size_t number, std::string_view title) {
  if (mode == SplitMode::headings) return std::string(title);
  std::string digits = std::to_string(number);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return digits + " " + std::string(title);
}

// The result serves as the extension of the new files too. A path that yields no format counts as
// md.
Result<std::string> split_format(std::string_view rel) {
  std::string fmt = node_format(rel, false).value_or("md");
  if (tessomar_common::card_format(fmt) == tessomar_common::CardFormat::typ)
    return Error::msg("Typst 卡还不能拆分——它的结构是你自己写的，砚舟不替你猜该在哪儿断开。",
                      tessomar_common::ErrorKind::unsupported);
  return fmt;
}

}  // namespace tessomar_project::split
