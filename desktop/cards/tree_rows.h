#pragma once
// The rows the sidebar's card tree shows, worked out from the card list, the folded folders and the
// filters, and how one row is laid out. Qt-free, so a tree of ten thousand cards is computed and
// tested without a window; every render pass computes the rows afresh.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/session/card_list.h"

namespace tessomar_desktop::data {

// Every row is this tall; the list, its scroll arithmetic and the top-row lookup rely on it.
inline constexpr int kTreeRowHeight = 28;

// One visible row: a folder (with whether anything lies in it) or a card at a depth.
struct TreeRow {
  std::size_t index = 0;
  unsigned depth = 0;
  bool folder = false;
  bool has_children = false;
  bool operator==(const TreeRow&) const = default;
};

// Whether a filter is on: a text that is not blank, or a status.
bool tree_filtered(std::string_view text, const std::optional<std::string>& status);

// Unfiltered: the tree in order with the subtrees of folded folders left out. Filtered: the matches
// as a flat list of depth-0 card rows, folders that match the status included; `holders` as
// `filtered_cards` takes them.
std::vector<TreeRow> tree_row_items(const std::vector<Card>& cards, const IdSet& collapsed, std::string_view text,
                                    const std::optional<std::string>& status, const TextHolders* holders);

// The unfiltered rows of the `visible_rows` answer `visible`.
std::vector<TreeRow> unfiltered_rows(const std::vector<Card>& cards, const std::vector<TreeRowRef>& visible);

// The filtered rows of the cards at `matches`: flat, at depth 0, as cards.
std::vector<TreeRow> match_rows(const std::vector<std::size_t>& matches);

// The row's element id: "folder-<card index>" or "leaf-<card index>".
std::string row_element_id(const TreeRow& row);

// The left padding of a row in a sidebar `width` pixels wide: it grows 20 px a level but always
// leaves the title room; a folder sits 20 px left of a card so titles line up behind its arrow.
float row_indent(bool folder, unsigned depth, float width);

// Whether the "show_file_ext" preference is on: set, not blank and not "0".
bool show_file_ext(const std::optional<std::string>& pref);

// The title a card row shows: with `show` the format is added when the title lacks it; without,
// a trailing ".<format>" (or ".md", ".txt", ".typ") is cut unless it is the whole title. Letter
// case is ignored when comparing extensions.
std::string leaf_display_title(std::string_view title, std::optional<std::string_view> format, bool show);

// The index of the row holding `id`, if it is shown.
std::optional<std::size_t> row_of(const std::vector<Card>& cards, const std::vector<TreeRow>& rows,
                                  const std::string& id);

}  // namespace tessomar_desktop::data
