#pragma once
// Pure helpers over the open project's card list. The list is in tree order as the project lists
// it: a folder comes right before everything inside it, and each card carries its depth. Nothing
// here touches the disk or the window; an id that names no card gives an empty, absent, zero or
// impossible answer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "project/cards.h"

namespace tessomar_desktop::data {

using Card = tessomar_project::model::Card;
using IdSet = std::unordered_set<std::string>;
struct TextHolders;

// One visible row of the tree: the card's index in the list and whether it has children.
struct TreeRowRef {
  std::size_t index = 0;
  bool has_children = false;
  bool operator==(const TreeRowRef&) const = default;
};

// One keyboard step of a card up or down the outline as the tree shows it.
struct OutlinePlan {
  enum class Kind : std::uint8_t { move_past, enter, leave, impossible };
  Kind kind = Kind::impossible;
  bool down = false;
  // The folder entered or left; empty for the other two.
  std::string folder;
  bool operator==(const OutlinePlan&) const = default;
};

// The count of what the author wrote (`card_text::written_chars`), of any bytes: text that is not
// UTF-8 is counted as its readable form.
std::size_t word_count(std::string_view text);
// The same of what a card of `format` shows: a Typst card's code and marks are not counted.
std::size_t word_count(std::string_view text, std::string_view format);
// The card's ancestors, top level first, parent last; a broken or cyclic parent chain ends the walk.
std::vector<std::string> ancestor_ids(const std::vector<Card>& cards, const std::string& id);
std::vector<std::string> ancestor_titles(const std::vector<Card>& cards, const std::string& id);
// Parent id -> number of direct children; the top level is not counted.
std::unordered_map<std::string, std::size_t> child_counts(const std::vector<Card>& cards);
// The rows the tree shows: the subtree of every folded folder that has children is skipped.
std::vector<TreeRowRef> visible_rows(const std::vector<Card>& cards, const IdSet& collapsed);
// Indices of the cards the tree's filters keep (see the filter bar): a non-blank text keeps the
// files whose title holds it (any letter case) or that are among `holders`, the cards whose text
// holds it (none while they are being found), then the status; a blank text with a status keeps
// every card of that status; no status counts as a draft. Empty with neither. With `among`
// (indices in tree order) only those cards are tried.
std::vector<std::size_t> filtered_cards(const std::vector<Card>& cards, std::string_view filter,
                                        const std::optional<std::string>& status, const TextHolders* holders,
                                        const std::vector<std::size_t>* among = nullptr);
// The previous sibling when it is a folder.
std::optional<std::string> preceding_folder(const std::vector<Card>& cards, const std::string& id);
std::optional<std::string> sibling_neighbor(const std::vector<Card>& cards, const std::string& id, bool forward);
// Takes the card's ancestors out of the folded set.
void unfold_ancestors(const std::vector<Card>& cards, IdSet& collapsed, const std::string& id);
// Every folder: the folded set of a project without a stored tree state.
IdSet default_collapsed(const std::vector<Card>& cards);
IdSet parents_with_kids(const std::vector<Card>& cards);
OutlinePlan plan_outline_move(const std::vector<Card>& cards, const IdSet& collapsed, const std::string& id,
                              bool down);
// Whether the lower-cased `query` is in the card's lower-cased title.
bool title_holds(const Card& card, std::string_view query);
// Whether the lower-cased `query` is in the lower-cased `text`, of any bytes.
bool text_holds(std::string_view text, std::string_view query);
// The text around the first occurrence of the lower-cased `query`, `radius` characters each side,
// line breaks as spaces, "…" where it was cut; none when the query is empty or absent.
std::optional<std::string> hit_snippet(std::string_view text, std::string_view query, std::size_t radius);
// Whether every folder is folded; false without folders.
bool all_collapsed(const std::vector<Card>& cards, const IdSet& collapsed);
// The first non-empty line not starting with "#", trimmed, cut to `limit` characters with "…".
std::string excerpt(std::string_view text, std::size_t limit);
// How many cards lie below the card.
std::size_t subtree_count(const std::vector<Card>& cards, const std::string& id);

// The command palette's card candidates. A candidate is a file, is neither the card in the editor
// nor `other`, matches the lower-cased query in its tier (the title tier, without `prose`: on the
// title; the prose tier: among `prose`, the cards whose text holds it, but not on the title), and
// is not among the ids already taken.
bool is_candidate_card(const Card& card, std::string_view query, const TextHolders* prose,
                       const std::optional<std::string>& editing, const std::optional<std::string>& other,
                       const std::vector<std::string>& taken_a, const std::vector<std::string>& taken_b);
bool is_candidate_id(const std::vector<Card>& cards, const std::string& id, std::string_view query,
                     const TextHolders* prose, const std::optional<std::string>& editing,
                     const std::optional<std::string>& other, const std::vector<std::string>& taken);

}  // namespace tessomar_desktop::data
