// Link targets and heading anchors.

#include "export/anchor.h"

#include "common/utf8.h"

namespace exporter {

namespace {

namespace utf8 = tessomar_common::utf8;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything but a hexadecimal digit, which anchor_name takes as the sign of a
// malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The slash after the colon is required: "C:/a" is a path, while "C:a" is not and goes on to the
// scheme test in link_target.
bool is_drive_letter_path(std::string_view d) {
  return d.size() >= 3 && is_ascii_letter(d[0]) && d[1] == ':' && (d[2] == '/' || d[2] == '\\');
}

bool is_scheme(std::string_view s) {
  if (s.empty() || !is_ascii_letter(s[0])) return false;
  for (char c : s) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string link_target(std::string_view d, const std::optional<std::string>& base_folder) {
  if (d.empty()) return {};
  if (d.front() == '#' || (d.size() > 1 && d.starts_with("//"))) return std::string(d);
  const std::size_t colon = d.find(':');
  // The drive-letter test has to come in here because "C" alone would pass as a scheme and "C:/a"
  // would come back unchanged. A colon further along does not make a scheme either: in "notes/a:b"
  // the part before it holds a slash, so the text is treated as a path.
  if (colon != std::string_view::npos && colon > 0 && !is_drive_letter_path(d) && is_scheme(d.substr(0, colon)))
    return std::string(d);
  std::string path;
  if (d.front() == '/' || is_drive_letter_path(d)) {
    path = d;
  } else if (!base_folder) {
    return std::string(d);
  } else {
    path = *base_folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += d;
  }
  // Repaired before encoding, so that the escapes written below spell valid UTF-8.
  path = utf8::lossy(path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string out = path.front() == '/' ? "file://" : "file:///";
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Read as unsigned so that bytes above 127 give table indexes from 0 to 15: the byte 0xC3 splits
  // into 12 and 3 and is written "%C3".
  for (unsigned char c : path) {
    if (is_ascii_letter(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '-' || c == '.' ||
        c == '/' || c == ':' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string normalize_anchor(std::string_view text) {
  const std::string valid = utf8::lossy(utf8::trim(text));
  std::string out;
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const char32_t c = utf8::next(valid, pos);
    // Runs are not collapsed: "A & B" becomes "a--b", since the "&" is dropped and both spaces
    // stay as hyphens.
    if (utf8::is_white_space(c) || c == U'-') {
      out.push_back('-');
    } else if (c == U'_') {
      out.push_back('_');
    } else if (c == 0x130) {
      out += "i\u0307";  // the one letter whose lower-case form is two characters
    } else if (utf8::is_alphabetic(c) || utf8::is_number(c)) {
      utf8::append(out, utf8::to_lower(c));
    }
  }
  return out;
}

std::string anchor_name(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return normalize_anchor(text);
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // An escape cut off by the end of the text counts as malformed too.
    const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    // One bad escape discards all decoding done so far, and the text is normalized as written:
    // "100%" gives "100".
    if (high < 0 || low < 0) return normalize_anchor(text);
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return normalize_anchor(utf8::is_valid(decoded) ? std::string_view(decoded) : text);
}

std::optional<std::string> AnchorCursor::next_heading_anchor() {
  // The position moves on even past the last entry, so a caller must ask exactly once per heading,
  // in document order, or later headings get the wrong names.
  const std::size_t at = next_heading++;
  if (at < heading_anchors.size()) return heading_anchors[at];
  return std::nullopt;
}

std::optional<std::string> AnchorCursor::find(std::string_view fragment) const {
  auto hit = anchor_index.find(anchor_name(fragment));
  // A name can be found and still give none: when its position lies outside the list, or when the
  // heading there has no label.
  if (hit == anchor_index.end() || hit->second >= heading_anchors.size()) return std::nullopt;
  return heading_anchors[hit->second];
}

}  // namespace exporter
