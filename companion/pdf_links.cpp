/*
 * Finds link annotations by searching the bytes of a PDF as text, without using its
 * cross-reference table. objects_of indexes object bodies by number; pdf_links goes from the
 * catalog to the page tree, which collect_pages flattens into leaf pages with their boxes, and
 * then from a page's annotation references to rectangles and addresses. The small readers in
 * between take a view and read from its front. The index and the pages hold views into the
 * caller's bytes, which must stay alive for the whole call; the returned links own their
 * addresses. Without a catalog or a page root the answer is empty.
 */
#include "companion/pdf_links.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace tessomar_standin {

namespace {

using Objects = std::map<long, std::string_view>;

// The six characters that PDF counts as white space, NUL among them.
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every "N G obj … endobj" body, skipping stream data.
Objects objects_of(std::string_view pdf) {
  // The values are views into `pdf`. A number defined twice keeps its last body, which suits a PDF
  // whose updates are appended.
  Objects out;
  std::size_t at = 0;
  // In "12 0 obj" the match is the space before obj: p walks back over the 0 and steps over the
  // next space, then q walks back over 12, so [q, p) is the object number.
  while ((at = pdf.find(" obj", at)) != std::string_view::npos) {
    // Walk back over "N G".
    std::size_t p = at;
    while (p > 0 && is_digit(pdf[p - 1])) --p;
    const std::size_t gen_begin = p;
    if (p == at || p == 0 || pdf[p - 1] != ' ') { at += 4; continue; }
    --p;
    std::size_t q = p;
    while (q > 0 && is_digit(pdf[q - 1])) --q;
    // The number must start the file or follow white space, so "x12 0 obj" is not taken for object
    // 12.
    if (q == p || (q > 0 && !is_space(pdf[q - 1]))) { at += 4; continue; }
    long number = 0;
    std::from_chars(pdf.data() + q, pdf.data() + p, number);
    (void)gen_begin;
    const std::size_t body = at + 4;
    std::size_t stream = pdf.find("stream", body);
    std::size_t end = pdf.find("endobj", body);
    // A body without its endobj ends the scan; the objects found until then are kept.
    if (end == std::string_view::npos) break;
    std::size_t stop = end;
    if (stream != std::string_view::npos && stream < end) {
      // Only the dictionary before the data is kept. The search for endobj starts again after
      // endstream, since the data may hold "endobj" or " obj" by chance.
      stop = stream;
      const std::size_t data_end = pdf.find("endstream", stream);
      if (data_end == std::string_view::npos) break;
      end = pdf.find("endobj", data_end);
      if (end == std::string_view::npos) break;
    }
    out[number] = pdf.substr(body, stop - body);
    at = end + 6;
  }
  return out;
}

// The value after "/Key" in a dictionary text, up to the end of that value (roughly: the rest).
std::optional<std::string_view> after_key(std::string_view dict, std::string_view key) {
  std::size_t at = 0;
  while ((at = dict.find(key, at)) != std::string_view::npos) {
    const std::size_t end = at + key.size();
    // A letter or digit right after the match means a longer name: a search for "/Type" must pass
    // over "/Type1".
    if (end < dict.size() && (std::isalnum(static_cast<unsigned char>(dict[end])))) { at = end; continue; }
    std::string_view rest = dict.substr(end);
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    return rest;
  }
  return std::nullopt;
}

// The object numbers of the references in an array: "[3 0 R 5 0 R]" gives 3 and 5. A value that
// does not start with a bracket gives none.
std::vector<long> refs_in(std::string_view array) {
  std::vector<long> out;
  if (array.empty() || array.front() != '[') return out;
  const std::size_t close = array.find(']');
  // Without a closing bracket, everything to the end of the view is read.
  std::string_view inner = array.substr(1, close == std::string_view::npos ? array.size() - 1 : close - 1);
  std::vector<long> numbers;
  std::size_t i = 0;
  while (i < inner.size()) {
    if (is_digit(inner[i])) {
      long n = 0;
      auto r = std::from_chars(inner.data() + i, inner.data() + inner.size(), n);
      numbers.push_back(n);
      i = static_cast<std::size_t>(r.ptr - inner.data());
    } else if (inner[i] == 'R') {
      // An R follows an object number and a generation, so the number wanted is the second from
      // the end. Clearing the list keeps this pair out of the next reference.
      if (numbers.size() >= 2) out.push_back(numbers[numbers.size() - 2]);
      numbers.clear();
      ++i;
    } else {
      ++i;
    }
  }
  return out;
}

// Reads one reference by wrapping it as an array for refs_in. The value runs on into the rest of
// the dictionary, so it is cut at the next "/", ">" or "]": "5 0 R /Count 2" becomes "[5 0 R ]"
// and gives 5.
std::optional<long> ref_of(std::string_view value) {
  std::string array = "[";
  array.append(value.substr(0, value.find_first_of("/>]")));
  array.push_back(']');
  std::vector<long> refs = refs_in(array);
  if (refs.empty()) return std::nullopt;
  return refs.front();
}

std::vector<double> numbers_in(std::string_view array) {
  std::vector<double> out;
  if (array.empty() || array.front() != '[') return out;
  const std::size_t close = array.find(']');
  if (close == std::string_view::npos) return out;
  // strtod needs a terminated text, which a view does not promise.
  std::string inner(array.substr(1, close - 1));
  const char* p = inner.c_str();
  char* end = nullptr;
  while (true) {
    const double v = std::strtod(p, &end);
    // strtod does not move when no number follows, at the end or before something else such as a
    // name.
    if (end == p) break;
    out.push_back(v);
    p = end;
  }
  return out;
}

// A PDF string: literal "(…)" with its escapes, or hexadecimal "<…>".
std::optional<std::string> string_at(std::string_view value) {
  std::string out;
  if (value.starts_with("(")) {
    // The outer brackets are dropped and balanced ones inside are kept: "(a(b)c)" gives a(b)c. A
    // string that is never closed gives none.
    int depth = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '\\' && i + 1 < value.size()) {
        const char e = value[++i];
        switch (e) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case '\n': break;
          default:
            if (e >= '0' && e <= '7') {
              // Up to three octal digits make one byte: for 101, v goes 1, 8, 65, which is "A".
              int v = e - '0';
              for (int k = 0; k < 2 && i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7'; ++k) v = v * 8 + (value[++i] - '0');
              out += static_cast<char>(v);
            } else {
              out += e;
            }
        }
        continue;
      }
      if (c == '(') { if (depth++ > 0) out += c; continue; }
      if (c == ')') { if (--depth == 0) return out; out += c; continue; }
      out += c;
    }
    return std::nullopt;
  }
  if (value.starts_with("<") && !value.starts_with("<<")) {
    const std::size_t close = value.find('>');
    if (close == std::string_view::npos) return std::nullopt;
    std::string hex;
    for (char c : value.substr(1, close - 1)) if (!is_space(c)) hex += c;
    // A missing last digit counts as 0, so "414" is read as the bytes 41 and 40.
    if (hex.size() % 2) hex += '0';
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      int v = 0;
      if (std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16).ec != std::errc()) return std::nullopt;
      out += static_cast<char>(v);
    }
    return out;
  }
  return std::nullopt;
}

// The first string value given to `key`: "/S /URI /URI (…)" names the action's kind before its
// address.
std::optional<std::string> string_after_key(std::string_view dict, std::string_view key) {
  while (auto value = after_key(dict, key)) {
    if (auto text = string_at(*value)) return text;
    // Goes on from the value that was no string. With "/S /URI /URI (u)" the first match leaves
    // "/URI (u)", and the second finds "(u)".
    dict = dict.substr(dict.size() - value->size());
  }
  return std::nullopt;
}

struct Page {
  std::string_view dict;
  std::vector<double> media_box;
};

// Walks the tree depth first in the order of /Kids, which is page order. The box is passed by
// value, so one set by a node reaches its descendants and not its siblings.
void collect_pages(const Objects& objects, long number, std::vector<double> inherited_box, std::vector<Page>& pages,
                   std::set<long>& seen) {
  // A number already visited is passed over, so a tree that refers back to itself still ends.
  if (!seen.insert(number).second) return;
  auto it = objects.find(number);
  if (it == objects.end()) return;
  const std::string_view dict = it->second;
  if (auto box = after_key(dict, "/MediaBox")) {
    std::vector<double> b = numbers_in(*box);
    // A box that does not read as four numbers leaves the inherited one in force.
    if (b.size() == 4) inherited_box = b;
  }
  if (auto kids = after_key(dict, "/Kids")) {
    for (long kid : refs_in(*kids)) collect_pages(objects, kid, inherited_box, pages, seen);
    return;
  }
  pages.push_back({dict, inherited_box});
}

}  // namespace

std::vector<PageLink> pdf_links(std::string_view pdf) {
  std::vector<PageLink> out;
  const Objects objects = objects_of(pdf);
  std::optional<long> pages_root;
  for (const auto& [number, dict] : objects) {
    auto type = after_key(dict, "/Type");
    if (type && type->starts_with("/Catalog")) {
      if (auto pages = after_key(dict, "/Pages")) pages_root = ref_of(*pages);
      break;
    }
  }
  if (!pages_root) return out;
  std::vector<Page> pages;
  std::set<long> seen;
  collect_pages(objects, *pages_root, {}, pages, seen);
  for (std::size_t n = 0; n < pages.size(); ++n) {
    const Page& page = pages[n];
    // A page skipped here still counts, because the page number comes from n.
    if (page.media_box.size() != 4) continue;
    const double left = std::min(page.media_box[0], page.media_box[2]);
    const double top = std::max(page.media_box[1], page.media_box[3]);
    const double width = std::abs(page.media_box[2] - page.media_box[0]);
    const double height = std::abs(page.media_box[3] - page.media_box[1]);
    // Keeps the divisions below off zero.
    if (width <= 0 || height <= 0) continue;
    auto annots = after_key(page.dict, "/Annots");
    if (!annots) continue;
    std::vector<long> refs;
    if (annots->starts_with("[")) refs = refs_in(*annots);
    else if (auto ref = ref_of(*annots); ref && objects.contains(*ref)) refs = refs_in(objects.at(*ref));
    for (long ref : refs) {
      auto it = objects.find(ref);
      if (it == objects.end()) continue;
      const std::string_view annot = it->second;
      auto subtype = after_key(annot, "/Subtype");
      if (!subtype || !subtype->starts_with("/Link")) continue;
      auto rect_value = after_key(annot, "/Rect");
      if (!rect_value) continue;
      std::optional<std::string> url = string_after_key(annot, "/URI");
      std::vector<double> rect = numbers_in(*rect_value);
      if (!url || url->empty() || rect.size() != 4) continue;
      // A rectangle may name any two opposite corners, and PDF heights grow upwards, so y is
      // measured down from the top. On a box of [0 0 600 800], [60 700 180 720] gives x 0.1, y
      // 0.1, w 0.2 and h 0.025.
      const double x1 = std::clamp(std::min(rect[0], rect[2]) - left, 0.0, width);
      const double x2 = std::clamp(std::max(rect[0], rect[2]) - left, 0.0, width);
      const double y_top = std::clamp(top - std::max(rect[1], rect[3]), 0.0, height);
      const double y_bottom = std::clamp(top - std::min(rect[1], rect[3]), 0.0, height);
      // A rectangle wholly off the page is clamped to no width or no height and dropped here.
      if (x2 <= x1 || y_bottom <= y_top) continue;
      out.push_back({std::move(*url), n + 1, x1 / width, y_top / height, (x2 - x1) / width, (y_bottom - y_top) / height});
    }
  }
  return out;
}

}  // namespace tessomar_standin
