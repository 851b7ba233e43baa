/*
 * Turns titles into names for the disk and reads card formats back from paths. sanitize_within is
 * the core: it replaces, trims, cuts and checks a wanted name, and both unique_slug and
 * safe_file_name build on it. Functions that take a path first reduce it to its last segment, so a
 * dot in a folder name is not mistaken for the start of an extension. Name budgets are counted in
 * bytes, while the limits for export names and project titles are counted in characters.
 */
#include "project/names.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "common/fill.h"
#include "common/utf8.h"

namespace tessomar_project {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Status;

namespace {

constexpr const char* kUnnamed = "未命名";
constexpr std::size_t kTitleLimit = 40;

bool is_edge(char32_t c) { return c == U'.' || utf8::is_white_space(c); }

bool forbidden(char32_t c) {
  return c < 0x20 || c == U'/' || c == U'\\' || c == U':' || c == U'*' || c == U'?' || c == U'"' || c == U'<' ||
         c == U'>' || c == U'|';
}

bool has_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (utf8::is_white_space(utf8::next(text, pos))) return true;
  }
  return false;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Device names no Windows volume accepts as a file name, with or without an extension.
bool reserved_device(std::string_view name) {
  // The stem ends at the first dot, so "nul.tar.gz" is tested as "nul"; the trim makes "con .txt"
  // count as "con".
  std::string stem = format::trim_edges(name.substr(0, name.find('.')));
  std::string key;
  for (std::size_t pos = 0; pos < stem.size();) {
    char32_t c = utf8::next(stem, pos);
    if (c == U'¹') c = U'1';
    if (c == U'²') c = U'2';
    if (c == U'³') c = U'3';
    // Only ASCII letters and digits can spell a device name; no other character upper-cases to one
    // of the letters involved, so ASCII upper-casing decides the same as full Unicode upper-casing.
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    utf8::append(key, c);
  }
  if (key == "CON" || key == "PRN" || key == "AUX" || key == "NUL") return true;
  // The size is in bytes, so key[3] exists and is the last one: COM1 matches, COM0 and COM10 do
  // not.
  return key.size() == 4 && (key.starts_with("COM") || key.starts_with("LPT")) && key[3] >= '1' && key[3] <= '9';
}

std::string_view last_segment(std::string_view rel) {
  std::size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

// The extension after the last ".", when that "." is not the name's first character.
std::optional<std::string_view> extension(std::string_view name) {
  // "a.tar.gz" gives "gz", ".md" gives none, and "a." gives an empty extension, which is not the
  // same as none.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool card_extension(std::string_view ext) {
  std::string lower = ascii_lower(ext);
  return lower == "md" || lower == "txt" || lower == "typ";
}

std::string unicode_lower(std::string_view text) {
  // Created at the first call and kept from then on. If the locale cannot be made, the handle is
  // null and only A to Z are lowered.
  static locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = utf8::next(text, pos);
    if (utf8_locale != static_cast<locale_t>(0)) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8_locale));
    } else if (c >= U'A' && c <= U'Z') {
      c = c - U'A' + U'a';
    }
    utf8::append(out, c);
  }
  return out;
}

}  // namespace

namespace format {

std::string trim_edges(std::string_view text) {
  std::size_t start = 0, end = text.size();
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t here = pos;
    if (!is_edge(utf8::next(text, pos))) {
      start = here;
      break;
    }
    // Each edge character moves start behind itself. A text of nothing but edges leaves start at
    // the end, so the backward loop does not run and the result is empty.
    start = pos;
  }
  while (end > start) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last character,
    // because next decodes forwards only.
    std::size_t here = end - 1;
    while (here > start && (static_cast<unsigned char>(text[here]) & 0xC0) == 0x80) --here;
    std::size_t pos = here;
    if (!is_edge(utf8::next(text, pos))) break;
    end = here;
  }
  return std::string(text.substr(start, end - start));
}

std::string sanitize_within(std::string_view wanted, std::size_t budget) {
  std::string valid = utf8::is_valid(wanted) ? std::string(wanted) : utf8::lossy(wanted);
  std::string name;
  name.reserve(valid.size());
  for (std::size_t pos = 0; pos < valid.size();) {
    char32_t c = utf8::next(valid, pos);
    if (forbidden(c)) {
      name += '-';
    } else {
      utf8::append(name, c);
    }
  }
  name = trim_edges(name);
  // The cut can leave a space or dot at the new end, hence the second trim: "ab cd" at 3 bytes is
  // cut to "ab " and becomes "ab".
  name = trim_edges(utf8::cut_to_bytes(name, budget));
  if (name.empty()) return kUnnamed;

  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string_view after = std::string_view(name).substr(dot + 1);
    if (!after.empty() && !has_white_space(after)) {
      // The stem is trimmed as well, so "draft .md" becomes "draft.md". `after` is a view into
      // name; the right side is complete before name is assigned, so the view is read in time.
      name = trim_edges(std::string_view(name).substr(0, dot)) + "." + std::string(after);
    }
  }
  // Checked after the cut because the cut can produce a device name: "console" at 3 bytes becomes
  // "con".
  if (reserved_device(name)) return kUnnamed;
  return name;
}

std::string unique_slug(std::string_view wanted, const std::vector<std::string>& taken, std::size_t budget) {
  auto free = [&](const std::string& name) { return std::find(taken.begin(), taken.end(), name) == taken.end(); };
  std::string base = sanitize_within(wanted, budget);
  if (free(base)) return base;
  for (std::size_t n = 2;; ++n) {
    std::string suffix = fill("-{}", n);
    // The suffix takes its bytes from the budget. With 10 bytes, "abcdefghijkl" gives
    // "abcdefghij", then "abcdefgh-2", and from "-10" on 7 bytes are left for the name. Each n
    // gives a different ending, so a finite `taken` cannot block every candidate.
    std::size_t room = budget >= suffix.size() ? budget - suffix.size() : 0;
    std::string candidate = sanitize_within(wanted, room) + suffix;
    if (free(candidate)) return candidate;
  }
}

}  // namespace format

std::string safe_file_name(std::string_view wanted) { return format::sanitize_within(wanted, 200); }

std::string raw_ext(std::string_view rel, bool is_folder) {
  if (is_folder) return "";
  std::optional<std::string_view> ext = extension(last_segment(rel));
  if (!ext || !utf8::is_valid(*ext)) return "";
  return std::string(*ext);
}

std::optional<std::string> node_format(std::string_view rel, bool is_folder) {
  if (is_folder) return std::nullopt;
  std::optional<std::string_view> ext = extension(last_segment(rel));
  if (!ext) return std::nullopt;
  // An extension with invalid bytes still yields a format here, while raw_ext answers with an
  // empty text for it.
  return unicode_lower(utf8::lossy(*ext));
}

namespace model {

bool is_card_file(std::string_view name) {
  if (name == "_.md") return false;
  std::optional<std::string_view> ext = extension(name);
  return ext && !ext->empty() && card_extension(*ext);
}

std::string strip_card_ext(std::string_view name) {
  std::optional<std::string_view> ext = extension(name);
  // The extra 1 is the dot: "Plan.MD" becomes "Plan". The folder body file gets no exception here,
  // unlike in is_card_file, so "_.md" becomes "_".
  if (ext && card_extension(*ext)) return std::string(name.substr(0, name.size() - ext->size() - 1));
  return std::string(name);
}

}  // namespace model

std::string partial_export_name(std::string_view whole_title, std::string_view part_title) {
  std::string_view part = utf8::take_chars(part_title, 20);
  // The part is cut first and has at most 20 characters, so the subtraction cannot go below 19.
  // One character is kept for the dash: a part of 5 leaves 34 for the whole title, 40 together.
  std::string_view whole = utf8::take_chars(whole_title, 39 - utf8::count_chars(part));
  return fill("{}-{}", whole, part);
}

Status validate_project_title(std::string_view title) {
  // Counted in characters, so a title of 40 three-byte characters, 120 bytes, still passes.
  std::size_t n = utf8::count_chars(title);
  if (n > kTitleLimit) return Error::msg(fill("项目名过长（{} 字·上限 {} 字）——请精简后重试", n, kTitleLimit),
                                          tessomar_common::ErrorKind::invalid);
  return {};
}

}  // namespace tessomar_project
