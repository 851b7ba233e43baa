/*
 * Copies a Typst style while blanking its comments, strings and raw spans, in one pass from left
 * to right. The loop in Masker::run picks its rules by the mode on top of a stack, then copies
 * text, blanks it or changes the stack; the bottom markup entry is never popped, so there is
 * always a top. The helpers share one read position and one output, and move both forward
 * together. A quotation mark opens a string only in code or right after a "#". Text that ends
 * inside a string, raw span or block comment sets the unclosed flag.
 */
#include "export/style_mask.h"

#include <vector>

#include "common/utf8.h"

namespace exporter::style_hygiene {

namespace utf8 = tessomar_common::utf8;

namespace {

// What the reader is inside. Typst starts a document in markup; "#" embeds code there.
enum class Mode {
  markup,         // the document itself
  content,        // a [...] content block
  paren,          // (...) in code
  brace,          // {...} in code
  statement,      // "#let", "#set", ...: code up to the end of the line, a ";" or a closing "]"
  postfix,        // after an embedded expression: ".field", "(args)" or "[content]" may follow
};

// A hyphen belongs to the name, as in Typst, so "#let-me" is read as one word and not as the
// keyword "let".
bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         (static_cast<unsigned char>(c) & 0x80) != 0;
}

bool is_ident_start(char c) { return is_ident_char(c) && c != '-' && !(c >= '0' && c <= '9'); }

bool is_statement_keyword(std::string_view w) {
  for (std::string_view k : {"let", "set", "show", "import", "include", "if", "for", "while", "return", "context",
                             "break", "continue", "else"})
    if (w == k) return true;
  return false;
}

class Masker {
 public:
  explicit Masker(std::string_view t) : t_(t) {}

  Masked run() {
    std::vector<Mode> stack{Mode::markup};
    while (i_ < t_.size() && !out_.unclosed) {
      Mode top = stack.back();
      char c = t_[i_];
      if (top == Mode::postfix) {
        if (c == '(') {
          copy();
          stack.push_back(Mode::paren);
        } else if (c == '[') {
          copy();
          stack.push_back(Mode::content);
        } else if (c == '.' && i_ + 1 < t_.size() && is_ident_start(t_[i_ + 1])) {
          copy();
          ident();
        } else {
          // Nothing is consumed here: the mode beneath reads the same character again. In "#name.
          // Next" the full stop has no name after it, so it is copied as markup.
          stack.pop_back();
        }
        continue;
      }
      if (top == Mode::markup || top == Mode::content) {
        if (link()) continue;
      }
      // A "//" inside a string in code never reaches this test, because string() consumes the
      // literal up to its closing quote.
      if (comment() || (c == '`' && (raw(), true))) continue;
      if (top == Mode::markup || top == Mode::content) {
        // The escaped character is copied together with its backslash, so "\#" embeds no code,
        // "\[" opens no block and "\`" starts no raw span.
        if (c == '\\') {
          copy();
          if (i_ < t_.size()) copy();
        } else if (c == '[') {
          copy();
          stack.push_back(Mode::content);
        } else if (c == ']' && top == Mode::content) {
          copy();
          stack.pop_back();
        } else if (c == '#') {
          copy();
          embedded(stack);
        } else {
          copy();
        }
        continue;
      }
      // Code: paren, brace or statement.
      if (top == Mode::statement && (c == '\n' || c == ';' || c == ']')) {
        // The end mark stays unread for the markup or content beneath, which needs the "]" to
        // close its own block. A line break inside parentheses does not come here, since paren is
        // then on top: "#set text(" may run over several lines.
        stack.pop_back();
      } else if (c == '"') {
        string();
      } else if (c == '(') {
        copy();
        stack.push_back(Mode::paren);
      } else if (c == '{') {
        copy();
        stack.push_back(Mode::brace);
      } else if (c == '[') {
        copy();
        // Inside the block the markup rules hold again, quotation marks being plain text, until
        // its "]" returns to the code around it.
        stack.push_back(Mode::content);
      } else if ((c == ')' && top == Mode::paren) || (c == '}' && top == Mode::brace)) {
        copy();
        stack.pop_back();
      } else {
        copy();
      }
    }
    return std::move(out_);
  }

 private:
  void copy() {
    std::size_t start = i_;
    utf8::next(t_, i_);
    out_.text.append(t_.substr(start, i_ - start));
  }
  // Callers make sure that a character is left. Line breaks survive, so line numbers in the masked
  // text match the source; byte positions may not, as a blanked three-byte character shrinks to
  // one space.
  void blank() {
    if (t_[i_] == '\n') {
      out_.text += '\n';
      ++i_;
      return;
    }
    utf8::next(t_, i_);
    out_.text += ' ';
  }
  bool at(std::string_view s) const { return t_.substr(i_, s.size()) == s; }

  void ident() {
    while (i_ < t_.size() && is_ident_char(t_[i_])) copy();
  }

  // What follows a "#" in markup: a keyword statement, or one expression with its postfixes.
  void embedded(std::vector<Mode>& stack) {
    if (i_ >= t_.size()) return;
    char c = t_[i_];
    if (is_ident_start(c)) {
      std::size_t start = i_;
      ident();
      stack.push_back(is_statement_keyword(t_.substr(start, i_ - start)) ? Mode::statement : Mode::postfix);
    } else if (c == '(' || c == '{' || c == '[') {
      copy();
      // The postfix entry goes in below the bracket's own mode, so that it comes to the top when
      // the bracket closes and "(b)" in "#(a)(b)" is still read as code.
      stack.push_back(Mode::postfix);
      stack.push_back(c == '(' ? Mode::paren : c == '{' ? Mode::brace : Mode::content);
    } else if (c == '"') {
      stack.push_back(Mode::postfix);
      string();
    }
  }

  // In markup, "http://" and "https://" start a link that runs to the next white space or to a
  // bracket it did not open; its "//" and any "/*" inside are part of the address, not comments.
  bool link() {
    if (!at("http://") && !at("https://")) return false;
    int round = 0;
    int square = 0;
    while (i_ < t_.size()) {
      std::size_t probe = i_;
      if (utf8::is_white_space(utf8::next(t_, probe))) break;
      char c = t_[i_];
      if ((c == ')' && round == 0) || (c == ']' && square == 0)) break;
      round += c == '(' ? 1 : c == ')' ? -1 : 0;
      square += c == '[' ? 1 : c == ']' ? -1 : 0;
      copy();
    }
    return true;
  }

  bool comment() {
    // The line break is left unread, so a statement with a comment behind it still ends at its
    // line.
    if (at("//")) {
      out_.text += "  ";
      i_ += 2;
      while (i_ < t_.size() && t_[i_] != '\n') blank();
      return true;
    }
    if (at("/*")) {
      out_.text += "  ";
      i_ += 2;
      for (;;) {
        if (i_ >= t_.size()) {
          out_.unclosed = true;
          return true;
        }
        if (at("*/")) {
          out_.text += "  ";
          i_ += 2;
          return true;
        }
        blank();
      }
    }
    return false;
  }

  void raw() {
    copy();
    for (;;) {
      if (i_ >= t_.size()) {
        out_.unclosed = true;
        return;
      }
      if (t_[i_] == '`') {
        copy();
        return;
      }
      blank();
    }
  }

  void string() {
    copy();
    for (;;) {
      if (i_ >= t_.size()) {
        out_.unclosed = true;
        return;
      }
      char c = t_[i_];
      if (c == '"') {
        copy();
        return;
      }
      // The backslash and the character after it are blanked as a pair, so an escaped quote does
      // not close the string: "a\"b" keeps its outer quotes with four spaces between them.
      if (c == '\\') {
        out_.text += ' ';
        ++i_;
        if (i_ >= t_.size()) {
          out_.unclosed = true;
          return;
        }
      }
      blank();
    }
  }

  std::string_view t_;
  std::size_t i_ = 0;
  Masked out_;
};

}  // namespace

Masked mask(std::string_view style) { return Masker(style).run(); }

}  // namespace exporter::style_hygiene
