/*
 * Works out which cards the overlays list, how a highlight or scope steps, and where a caret
 * lands, with no widgets and no state of its own. A card search runs in two tiers: find_titles
 * fills the first, and find_cards adds prose matches in the room that is left. prose_tier builds
 * that second tier from a ready list of ids instead. The caret functions take UTF-8 text and
 * answer in characters, doing their line searches in bytes.
 */
#include "desktop/studio/overlay_lists.h"

#include <algorithm>
#include <unordered_set>

#include "common/utf8.h"
#include "desktop/session/card_list.h"
#include "desktop/session/card_texts.h"
#include "desktop/session/text_holders.h"

namespace tessomar_desktop::studio {

namespace {

namespace utf8 = tessomar_common::utf8;
using tessomar_project::model::Card;

// Gives a pointer into the caller's list, valid only while that list is unchanged, or null for an
// unknown id.
const Card* card_of(const CardList& cards, const std::string& id) {
  for (const Card& c : cards) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// One tier: recently opened candidates first, then the rest in tree order, until `room` is full.
void fill_tier(const CardList& cards, std::string_view query, const data::TextHolders* prose, const std::vector<std::string>& recent,
               const std::optional<std::string>& editing, const std::optional<std::string>& other,
               const std::vector<std::string>& taken, std::size_t room, std::vector<std::string>& out) {
  // Recent ids may name cards that are no longer in the list; those are skipped. Passing `out` to
  // the candidate test lets it recognise, in the second loop, a card the first has already added.
  for (const std::string& id : recent) {
    if (out.size() >= room) return;
    const Card* c = card_of(cards, id);
    if (c && data::is_candidate_card(*c, query, prose, editing, other, taken, out)) out.push_back(id);
  }
  for (const Card& c : cards) {
    if (out.size() >= room) return;
    if (data::is_candidate_card(c, query, prose, editing, other, taken, out)) out.push_back(c.id);
  }
}

}  // namespace

std::vector<std::string> find_titles(const CardList& cards, std::string_view query, const std::vector<std::string>& recent,
                                     const std::optional<std::string>& editing, const std::optional<std::string>& other) {
  const std::string q = utf8::to_lower(utf8::trim(query));
  std::vector<std::string> out;
  // Without a query only recent cards are offered, up to kRecentShown, and the tree is not
  // searched. An id that occurs twice in `recent` is listed once.
  if (q.empty()) {
    for (const std::string& id : recent) {
      if (out.size() == kRecentShown) break;
      const Card* c = card_of(cards, id);
      if (!c || c->kind != tessomar_project::NodeKind::file || id == editing || id == other) continue;
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
  }
  fill_tier(cards, q, nullptr, recent, editing, other, {}, kTiersShown, out);
  return out;
}

CardTiers find_cards(const CardList& cards, std::string_view query, const std::vector<std::string>& recent,
                     const std::optional<std::string>& editing, const std::optional<std::string>& other,
                     const data::TextHolders* holders) {
  CardTiers out{find_titles(cards, query, recent, editing, other), {}};
  const std::string q = utf8::to_lower(utf8::trim(query));
  // Prose matches only fill the gap: five titles leave room for three, and eight titles skip the
  // tier. The titles are passed as taken, so that a card is not offered in both tiers.
  if (!q.empty() && holders != nullptr && out.titles.size() < kTiersShown) {
    fill_tier(cards, q, holders, recent, editing, other, out.titles, kTiersShown - out.titles.size(), out.prose);
  }
  return out;
}

std::vector<std::string> prose_tier(const std::vector<std::string>& found, const std::vector<std::string>& recent,
                                    const std::vector<std::string>& taken, std::size_t room) {
  std::vector<std::string> out;
  const auto listed = [&](const std::string& id) {
    return std::find(taken.begin(), taken.end(), id) != taken.end() || std::find(out.begin(), out.end(), id) != out.end();
  };
  if (room == 0) return out;
  // The set holds views of the strings in `found`, which outlives it. With found a, b, c, recent
  // c, x and taken b, the answer is c, then a: x does not hold the query and b is already listed.
  const std::unordered_set<std::string_view> by_text(found.begin(), found.end());
  for (const std::string& id : recent) {
    if (out.size() >= room) return out;
    if (by_text.contains(id) && !listed(id)) out.push_back(id);
  }
  for (const std::string& id : found) {
    if (out.size() >= room) return out;
    if (!listed(id)) out.push_back(id);
  }
  return out;
}

bool jump_tab_passes(const CardList& cards, JumpTab tab, const std::vector<std::string>& recent, const std::string& id) {
  switch (tab) {
    case JumpTab::all:
      return true;
    case JumpTab::recent:
      return std::find(recent.begin(), recent.end(), id) != recent.end();
    case JumpTab::empty: {
      const Card* c = card_of(cards, id);
      // An id without a card does not pass, as nothing shows that it is empty.
      return c != nullptr && data::has_no_words(*c);
    }
  }
  // Reached only by a value outside the enum, which filters nothing.
  return true;
}

std::uint8_t next_find_scope(std::uint8_t scope, bool forward) {
  // Walked as chapter (2) → book (1) → all (0) → chapter.
  if (forward) return scope == 0 ? 2 : static_cast<std::uint8_t>(scope - 1);
  // Going back runs 0, 1, 2 and round to 0; a value above 2 also returns to 0.
  return scope >= 2 ? 0 : static_cast<std::uint8_t>(scope + 1);
}

std::uint64_t moved_highlight(std::uint64_t cursor, std::size_t rows, bool down) {
  if (rows == 0) return 0;
  // The list may have shrunk, so an old highlight is pulled in before the step: from 9 with four
  // rows, Down gives 3 and Up gives 2.
  cursor = std::min<std::uint64_t>(cursor, rows - 1);
  if (down) return std::min<std::uint64_t>(cursor + 1, rows - 1);
  return cursor > 0 ? cursor - 1 : 0;
}

// In "ab\r\n", character 3 is the line feed; stepping back over the carriage return gives 2. The
// start of the line is the limit, so the caret never slips into the line before.
std::size_t caret_for_found(std::string_view text, std::size_t chars) {
  std::size_t byte = utf8::char_to_byte(text, chars);
  const std::size_t line_start = text.substr(0, byte).rfind('\n');
  const std::size_t floor = line_start == std::string_view::npos ? 0 : line_start + 1;
  while (byte > floor && text[byte - 1] == '\r') --byte;
  return utf8::byte_to_char(text, byte);
}

std::size_t caret_for_line_of(std::string_view text, std::size_t byte) {
  // An offset past the end counts as the end of the text. The loop below then leaves the middle of
  // a UTF-8 character by stepping back over its continuation bytes, so the cut falls between
  // characters.
  byte = std::min(byte, text.size());
  while (byte > 0 && byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80) --byte;
  // Only the bytes before the position are searched, so a line feed belongs to the line it ends.
  // In "é\nxy", byte 4 finds the feed at byte 2; the line starts at byte 3, which is character 2.
  const std::size_t line_start = text.substr(0, byte).rfind('\n');
  return utf8::byte_to_char(text, line_start == std::string_view::npos ? 0 : line_start + 1);
}

// "ab \n" gives 2, and a text of nothing but white space gives 0.
std::size_t end_of_writing(std::string_view text) { return utf8::count_chars(utf8::trim_end(text)); }

}  // namespace tessomar_desktop::studio
