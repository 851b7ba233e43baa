#include "desktop/session/card_list.h"

#include <algorithm>
#include <iterator>

#include "common/byte_search.h"
#include "common/card_format.h"
#include "common/card_text.h"
#include "common/utf8.h"
#include "desktop/session/text_holders.h"
#include "project/status.h"

namespace tessomar_desktop::data {

namespace utf8 = tessomar_common::utf8;

namespace {

const Card* find(const std::vector<Card>& cards, const std::string& id) {
  for (const Card& c : cards) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

std::string_view status_or_draft(const Card& c) {
  return c.status ? std::string_view(*c.status) : tessomar_project::status_word(tessomar_project::kDefaultStatus);
}

template <class Visit>
void walk_ancestors(const std::vector<Card>& cards, const std::string& id, Visit visit) {
  const Card* card = find(cards, id);
  if (!card || !card->parent) return;
  std::optional<std::string> current = card->parent;
  std::size_t steps = 0;
  while (current && steps < cards.size()) {
    const Card* found = find(cards, *current);
    if (!visit(*current, found)) return;
    ++steps;
    if (!found) return;
    current = found->parent;
  }
}

// Whether lower-casing could change the text: it holds an ASCII capital, or a character from a
// block with capitals. Chinese text (ideographs, kana, the CJK and full-width punctuation) has
// none, so most card texts are searched as they are.
bool may_have_capitals(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (b < 0x41 || (b > 0x5a && b < 0xc3)) continue;
    if (b <= 0x5a || b <= 0xdf || b == 0xe1 || b >= 0xf0) return true;
    const unsigned char b1 = i + 1 < n ? p[i + 1] : 0;
    const unsigned char b2 = i + 2 < n ? p[i + 2] : 0;
    // U+2100 up (letterlike symbols, Roman numerals, Glagolitic, Coptic), U+A640–U+A7FF and the
    // full-width capitals U+FF21–U+FF3A.
    if (b == 0xe2 && b1 >= 0x84) return true;
    if (b == 0xea && b1 >= 0x99 && b1 <= 0x9f) return true;
    if (b == 0xef && b1 == 0xbc && b2 >= 0xa1 && b2 <= 0xba) return true;
  }
  return false;
}

// Whether a match in a text's lower-case form is always one in the text as it is: no character of
// `query` is the lower case of another one (nor the stand-in for a broken sequence), as with
// ideographs, digits and punctuation.
// Asked once per card with the same query, so the answer for the last query is kept (per thread:
// the matching runs on several).
bool matched_as_is(std::string_view query) {
  thread_local std::string asked;
  thread_local bool answer = false;
  if (asked.empty() || asked != query) {
    asked = query;
    answer = true;
    std::size_t pos = 0;
    while (answer && pos < query.size()) {
      const char32_t c = utf8::next(query, pos);
      answer = c != 0xFFFD && !utf8::is_lower_of_another(c);
    }
  }
  return answer;
}

// Whether the lower-cased text holds `query` (lower-cased already), or the text as it is does.
// Lower-casing maps a character to one character and leaves lower-case ones alone, so a match in
// the text as it is is a match; the text is lowered only when the query could match there alone.
bool lowered_text_contains(std::string_view text, std::string_view query) {
  if (tessomar_common::find_bytes(text, query) != std::string_view::npos) return true;
  return !matched_as_is(query) && may_have_capitals(text) && utf8::to_lower(text).find(query) != std::string::npos;
}

// Whether every byte of `query` is ASCII and none is a capital.
bool lower_ascii(std::string_view query) {
  return std::all_of(query.begin(), query.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z'); });
}

// The characters beyond ASCII that lower-case to an ASCII letter, with the letter: only they can
// make a text's lower-case form hold an ASCII query its bytes do not hold in either case.
struct ToAscii {
  char letter;
  std::string_view character;
};
constexpr ToAscii kToAscii[] = {{'i', "\u0130"}, {'k', "\u212A"}};

// `lowered_text_contains` for a query of lower-case ASCII, in one pass over most texts: each
// letter of the query matches its capital as well, which is what lower-casing the text gives where
// its ASCII is whole characters (always, in valid UTF-8).
bool ascii_lowered_contains(std::string_view text, std::string_view query) {
  if (tessomar_common::find_bytes(text, query, 0, true) != std::string_view::npos) {
    return utf8::is_valid(text) || lowered_text_contains(text, query);
  }
  const bool may_lower_into = std::any_of(std::begin(kToAscii), std::end(kToAscii), [&](const ToAscii& t) {
    return query.find(t.letter) != std::string_view::npos &&
           tessomar_common::find_bytes(text, t.character) != std::string_view::npos;
  });
  return may_lower_into && lowered_text_contains(text, query);
}

bool lowered_contains(std::string_view text, std::string_view query) {
  if (query.empty()) return true;
  if (matched_as_is(query)) return tessomar_common::find_bytes(text, query) != std::string_view::npos;
  if (lower_ascii(query)) return ascii_lowered_contains(text, query);
  return lowered_text_contains(text, query);
}

}  // namespace

std::size_t word_count(std::string_view text) {
  if (utf8::is_valid(text)) return tessomar_common::card_text::written_chars(text);
  return tessomar_common::card_text::written_chars(utf8::lossy(text));
}

std::size_t word_count(std::string_view text, std::string_view format) {
  if (!utf8::is_valid(text)) return word_count(text);
  using tessomar_common::CardFormat;
  return tessomar_common::card_text::written_chars(text, tessomar_common::card_format(format).value_or(CardFormat::md));
}

std::vector<std::string> ancestor_ids(const std::vector<Card>& cards, const std::string& id) {
  std::vector<std::string> out;
  walk_ancestors(cards, id, [&out](const std::string& ancestor, const Card*) {
    out.push_back(ancestor);
    return true;
  });
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<std::string> ancestor_titles(const std::vector<Card>& cards, const std::string& id) {
  std::vector<std::string> out;
  walk_ancestors(cards, id, [&out](const std::string&, const Card* found) {
    if (!found) return false;
    out.push_back(found->title);
    return true;
  });
  std::reverse(out.begin(), out.end());
  return out;
}

std::unordered_map<std::string, std::size_t> child_counts(const std::vector<Card>& cards) {
  std::unordered_map<std::string, std::size_t> out;
  for (const Card& c : cards) {
    if (c.parent) ++out[*c.parent];
  }
  return out;
}

IdSet parents_with_kids(const std::vector<Card>& cards) {
  IdSet out;
  for (const Card& c : cards) {
    if (c.parent) out.insert(*c.parent);
  }
  return out;
}

std::vector<TreeRowRef> visible_rows(const std::vector<Card>& cards, const IdSet& collapsed) {
  const IdSet parents = parents_with_kids(cards);
  std::vector<TreeRowRef> rows;
  std::optional<unsigned> skip_depth;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Card& c = cards[i];
    if (skip_depth && c.depth > *skip_depth) continue;
    skip_depth.reset();
    const bool has_children = parents.count(c.id) > 0;
    rows.push_back({i, has_children});
    if (has_children && collapsed.count(c.id)) skip_depth = c.depth;
  }
  return rows;
}

std::vector<std::size_t> filtered_cards(const std::vector<Card>& cards, std::string_view filter,
                                        const std::optional<std::string>& status, const TextHolders* holders,
                                        const std::vector<std::size_t>* among) {
  std::vector<std::size_t> out;
  const std::string_view text = utf8::trim(filter);
  if (text.empty() && !status) return out;
  const std::string query = utf8::to_lower(text);
  const auto keeps = [&](const Card& c) {
    if (!text.empty()) {
      if (c.kind != tessomar_project::NodeKind::file) return false;
      if (!title_holds(c, query) && (holders == nullptr || !holders->holds(c.id))) return false;
    }
    return !status || status_or_draft(c) == *status;
  };
  const std::size_t tried = among ? among->size() : cards.size();
  for (std::size_t j = 0; j < tried; ++j) {
    const std::size_t i = among ? (*among)[j] : j;
    if (i < cards.size() && keeps(cards[i])) out.push_back(i);
  }
  return out;
}

std::optional<std::string> sibling_neighbor(const std::vector<Card>& cards, const std::string& id, bool forward) {
  const Card* card = find(cards, id);
  if (!card) return std::nullopt;
  std::vector<const std::string*> siblings;
  for (const Card& c : cards) {
    if (c.parent == card->parent) siblings.push_back(&c.id);
  }
  const auto at = std::find_if(siblings.begin(), siblings.end(), [&id](const std::string* s) { return *s == id; });
  if (forward) {
    if (at + 1 >= siblings.end()) return std::nullopt;
    return **(at + 1);
  }
  if (at == siblings.begin()) return std::nullopt;
  return **(at - 1);
}

std::optional<std::string> preceding_folder(const std::vector<Card>& cards, const std::string& id) {
  std::optional<std::string> prev = sibling_neighbor(cards, id, false);
  if (!prev) return std::nullopt;
  const Card* c = find(cards, *prev);
  if (!c || c->kind != tessomar_project::NodeKind::folder) return std::nullopt;
  return prev;
}

void unfold_ancestors(const std::vector<Card>& cards, IdSet& collapsed, const std::string& id) {
  for (const std::string& a : ancestor_ids(cards, id)) collapsed.erase(a);
}

IdSet default_collapsed(const std::vector<Card>& cards) {
  IdSet out;
  for (const Card& c : cards) {
    if (c.kind == tessomar_project::NodeKind::folder) out.insert(c.id);
  }
  return out;
}

OutlinePlan plan_outline_move(const std::vector<Card>& cards, const IdSet& collapsed, const std::string& id,
                              bool down) {
  const Card* card = find(cards, id);
  if (!card) return {OutlinePlan::Kind::impossible, down, {}};
  const std::optional<std::string> neighbour = sibling_neighbor(cards, id, down);
  if (!neighbour) {
    if (card->parent) return {OutlinePlan::Kind::leave, down, *card->parent};
    return {OutlinePlan::Kind::impossible, down, {}};
  }
  const Card* n = find(cards, *neighbour);
  const bool open_folder = n && n->kind == tessomar_project::NodeKind::folder && !collapsed.count(n->id) &&
                           std::any_of(cards.begin(), cards.end(), [&](const Card& c) { return c.parent == n->id; });
  if (open_folder) return {OutlinePlan::Kind::enter, down, n->id};
  return {OutlinePlan::Kind::move_past, down, {}};
}

bool title_holds(const Card& card, std::string_view query) { return lowered_contains(card.title, query); }

bool text_holds(std::string_view text, std::string_view query) { return lowered_contains(text, query); }

std::optional<std::string> hit_snippet(std::string_view text, std::string_view query, std::size_t radius) {
  if (query.empty()) return std::nullopt;
  const std::string lower = utf8::to_lower(text);
  const std::size_t at = lower.find(query);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t c = utf8::byte_to_char(lower, at);
  const std::size_t q = utf8::count_chars(query);
  const std::size_t n = utf8::count_chars(lower);
  const std::size_t from = c > radius ? c - radius : 0;
  const std::size_t to = std::min(n, c + q + radius);
  const std::size_t b0 = utf8::char_to_byte(lower, from);
  const std::size_t b1 = utf8::char_to_byte(lower, to);
  std::string piece = lower.substr(b0, b1 - b0);
  std::replace_if(piece.begin(), piece.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, ' ');
  std::string out(utf8::trim(piece));
  if (out.empty()) return std::nullopt;
  if (radius < c) out = "…" + out;
  if (c + q + radius < n) out += "…";
  return out;
}

bool all_collapsed(const std::vector<Card>& cards, const IdSet& collapsed) {
  bool any_folder = false;
  for (const Card& c : cards) {
    if (c.kind != tessomar_project::NodeKind::folder) continue;
    any_folder = true;
    if (!collapsed.count(c.id)) return false;
  }
  return any_folder;
}

std::string excerpt(std::string_view text, std::size_t limit) {
  for (std::string_view line : utf8::lines(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = utf8::trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    std::string out(utf8::take_chars(trimmed, limit));
    if (utf8::count_chars(trimmed) > limit) out += "…";
    return out;
  }
  return {};
}

std::size_t subtree_count(const std::vector<Card>& cards, const std::string& id) {
  IdSet inside{id};
  std::size_t n = 0;
  for (const Card& c : cards) {
    if (c.parent && inside.count(*c.parent)) {
      inside.insert(c.id);
      ++n;
    }
  }
  return n;
}

bool is_candidate_card(const Card& card, std::string_view query, const TextHolders* prose,
                       const std::optional<std::string>& editing, const std::optional<std::string>& other,
                       const std::vector<std::string>& taken_a, const std::vector<std::string>& taken_b) {
  if (card.kind != tessomar_project::NodeKind::file || card.id == editing || card.id == other) return false;
  if (std::find(taken_a.begin(), taken_a.end(), card.id) != taken_a.end()) return false;
  if (std::find(taken_b.begin(), taken_b.end(), card.id) != taken_b.end()) return false;
  const bool on_title = title_holds(card, query);
  return prose != nullptr ? (!on_title && prose->holds(card.id)) : on_title;
}

bool is_candidate_id(const std::vector<Card>& cards, const std::string& id, std::string_view query,
                     const TextHolders* prose, const std::optional<std::string>& editing,
                     const std::optional<std::string>& other, const std::vector<std::string>& taken) {
  const Card* c = find(cards, id);
  return c && is_candidate_card(*c, query, prose, editing, other, taken, {});
}

}  // namespace tessomar_desktop::data
