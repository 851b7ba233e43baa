/*
 * Turns the card list into sidebar rows and works out each row's id, indent and title.
 * `tree_row_items` picks one of two paths: with a filter on, the matching cards become flat rows,
 * otherwise the visible part of the tree does. Rows hold indexes into the card list instead of
 * copies, so they are valid only with the list they were built from.
 */
#include "desktop/cards/tree_rows.h"

#include <algorithm>

#include "common/utf8.h"

namespace tessomar_desktop::data {

namespace utf8 = tessomar_common::utf8;

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `title` ends with "." + `ext`, letter case aside, and (with `longer`) is longer than that suffix.
bool has_ext(std::string_view title, std::string_view ext, bool longer) {
  // The suffix length counts the dot: for "Notes.MD" and "md" it is 3, so the tail is ".MD" and
  // matches once its letters are lowered. With `longer`, a bare ".md" fails.
  const std::size_t n = ext.size() + 1;
  if (title.size() < n || (longer && title.size() == n)) return false;
  const std::string_view tail = title.substr(title.size() - n);
  if (tail.front() != '.') return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    if (ascii_lower(tail[i + 1]) != ascii_lower(ext[i])) return false;
  }
  return true;
}

}  // namespace

bool tree_filtered(std::string_view text, const std::optional<std::string>& status) {
  return !utf8::trim(text).empty() || status.has_value();
}

std::vector<TreeRow> tree_row_items(const std::vector<Card>& cards, const IdSet& collapsed, std::string_view text,
                                    const std::optional<std::string>& status, const TextHolders* holders) {
  if (tree_filtered(text, status)) return match_rows(filtered_cards(cards, text, status, holders));
  return unfiltered_rows(cards, visible_rows(cards, collapsed));
}

std::vector<TreeRow> unfiltered_rows(const std::vector<Card>& cards, const std::vector<TreeRowRef>& visible) {
  std::vector<TreeRow> rows;
  rows.reserve(visible.size());
  for (const TreeRowRef& r : visible) {
    const Card& c = cards[r.index];
    rows.push_back({r.index, c.depth, c.kind == tessomar_project::NodeKind::folder, r.has_children});
  }
  return rows;
}

std::vector<TreeRow> match_rows(const std::vector<std::size_t>& matches) {
  std::vector<TreeRow> rows;
  rows.reserve(matches.size());
  for (std::size_t i : matches) rows.push_back({i, 0, false, false});
  return rows;
}

// Filtered rows carry `folder` = false, so a folder at index 7 that matches a filter gets
// "leaf-7", not "folder-7".
std::string row_element_id(const TreeRow& row) {
  return (row.folder ? "folder-" : "leaf-") + std::to_string(row.index);
}

// At width 260 a folder stops at 110 and a card at 130: depth 3 gives 90 and 110, depth 5 stays at
// the caps. The lower bounds 30 and 50 keep the 20 px gap in a very narrow sidebar.
float row_indent(bool folder, unsigned depth, float width) {
  const float step = 20.0F * static_cast<float>(depth);
  if (folder) return std::min(step + 30.0F, std::max(width - 150.0F, 30.0F));
  return std::min(step + 50.0F, std::max(width - 130.0F, 50.0F));
}

bool show_file_ext(const std::optional<std::string>& pref) {
  if (!pref) return false;
  const std::string_view value = utf8::trim(*pref);
  return !value.empty() && *pref != "0";
}

std::string leaf_display_title(std::string_view title, std::optional<std::string_view> format, bool show) {
  if (show) {
    if (format && !format->empty() && !has_ext(title, *format, false)) return std::string(title) + "." + std::string(*format);
    return std::string(title);
  }
  // The card's own format is tried before the fixed endings, and at most one suffix is cut:
  // "a.md.txt" with format "txt" becomes "a.md".
  if (format && !format->empty() && has_ext(title, *format, true)) {
    return std::string(title.substr(0, title.size() - format->size() - 1));
  }
  for (std::string_view ext : {"md", "txt", "typ"}) {
    if (has_ext(title, ext, true)) return std::string(title.substr(0, title.size() - ext.size() - 1));
  }
  return std::string(title);
}

// The answer is a position in `rows`, which differs from the card's index once folded or filtered
// cards are left out.
std::optional<std::size_t> row_of(const std::vector<Card>& cards, const std::vector<TreeRow>& rows,
                                  const std::string& id) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (cards[rows[k].index].id == id) return k;
  }
  return std::nullopt;
}

}  // namespace tessomar_desktop::data
