// Raw HTML read as a browser shows it.

#include "export/html_text.h"

#include <cmark-gfm.h>

#include <cstdlib>
#include <map>

#include "common/utf8.h"

namespace exporter {

namespace {

namespace utf8 = tessomar_common::utf8;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the construct that opens at `at` with `opening` ends (past `closing`), or the end of the
// text when it is never closed.
std::size_t past(std::string_view text, std::size_t at, std::string_view opening, std::string_view closing) {
  const std::size_t close = text.find(closing, at + opening.size());
  return close == std::string_view::npos ? text.size() : close + closing.size();
}

// The end of the tag that opens at `at` (past its ">", quoted attribute values passed over), or
// the end of the text.
std::size_t tag_end(std::string_view text, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return text.size();
}

// The element name of the start tag at `at` ("<name"), lower case.
std::string tag_name(std::string_view text, std::size_t at) {
  std::string name;
  for (std::size_t i = at + 1; i < text.size() && (is_letter(text[i]) || is_digit(text[i])); ++i) name.push_back(lower(text[i]));
  return name;
}

// A named character reference ("&name;") as the Markdown parser decodes it, which knows every name
// HTML defines; the reference itself when the name is not one of them.
std::string named_reference(std::string_view reference) {
  std::string out(reference);
  cmark_node* document = cmark_parse_document(reference.data(), reference.size(), CMARK_OPT_DEFAULT);
  cmark_node* paragraph = cmark_node_first_child(document);
  if (paragraph && cmark_node_get_type(paragraph) == CMARK_NODE_PARAGRAPH) {
    std::string decoded;
    for (cmark_node* n = cmark_node_first_child(paragraph); n; n = cmark_node_next(n)) {
      if (cmark_node_get_type(n) == CMARK_NODE_TEXT) decoded += cmark_node_get_literal(n);
    }
    out = std::move(decoded);
  }
  cmark_node_free(document);
  return out;
}

// The character reference at `at` ("&…;") decoded into `out`; where it ends, or `at` when no
// reference stands there.
std::size_t reference(std::string_view text, std::size_t at, std::string& out,
                      std::map<std::string, std::string, std::less<>>& names) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    while (i < text.size() && i - digits < 8 && (hex ? is_hex(text[i]) : is_digit(text[i]))) ++i;
    if (i == digits || i >= text.size() || text[i] != ';') return at;
    const unsigned long code = std::strtoul(std::string(text.substr(digits, i - digits)).c_str(), nullptr, hex ? 16 : 10);
    const bool valid = code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    utf8::append(out, valid ? static_cast<char32_t>(code) : U'\uFFFD');
    return i + 1;
  }
  const std::size_t name = i;
  while (i < text.size() && i - name < 40 && (is_letter(text[i]) || is_digit(text[i]))) ++i;
  if (i == name || i >= text.size() || text[i] != ';') return at;
  const std::string_view whole = text.substr(at, i + 1 - at);
  auto known = names.find(whole);
  if (known == names.end()) known = names.emplace(std::string(whole), named_reference(whole)).first;
  out += known->second;
  return i + 1;
}

}  // namespace

bool disallowed_tag(std::string_view html) {
  if (html.size() < 2 || html[0] != '<') return false;
  const std::size_t at = html[1] == '/' ? 1 : 0;
  const std::string name = tag_name(html, at);
  // The name ends the tag's name: white space, "/" or ">" follows, or the text ends.
  const std::size_t after = at + 1 + name.size();
  if (after < html.size() && !is_space(html[after]) && html[after] != '/' && html[after] != '>') return false;
  static constexpr std::string_view kDisallowed[] = {"title",   "textarea", "style",  "xmp",      "iframe",
                                                     "noembed", "noframes", "script", "plaintext"};
  for (std::string_view n : kDisallowed) {
    if (name == n) return true;
  }
  return false;
}

std::string html_text(std::string_view html) {
  std::string text;
  std::map<std::string, std::string, std::less<>> names;
  std::size_t at = 0;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '&') {
      const std::size_t end = reference(html, at, text, names);
      if (end > at) {
        at = end;
        continue;
      }
    }
    if (c != '<' || at + 1 >= html.size()) {
      text.push_back(c);
      ++at;
      continue;
    }
    const char next = html[at + 1];
    if (html.compare(at, 4, "<!--") == 0) {
      at = past(html, at, "<!--", "-->");
    } else if (html.compare(at, 9, "<![CDATA[") == 0) {
      at = past(html, at, "<![CDATA[", "]]>");
    } else if (next == '?') {
      at = past(html, at, "<?", "?>");
    } else if (disallowed_tag(html.substr(at))) {
      const std::size_t end = tag_end(html, at);
      text.append(html.substr(at, end - at));
      at = end;
    } else if (next == '!' || next == '/' || is_letter(next)) {
      at = tag_end(html, at);
    } else {
      text.push_back(c);
      ++at;
    }
  }
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (is_space(c)) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace exporter
