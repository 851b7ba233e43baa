#pragma once
// The texts of an open project's cards, read from their files when something shows or searches
// them rather than all at the open, and kept within a bound of bytes: a large project's texts are
// far more than the window ever shows at once. The card the editor holds and a text just written
// stay in the list itself (the card's `body`); every other card's text comes from here.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/shared_text.h"
#include "desktop/session/text_sources.h"

namespace tessomar_desktop::data {

using Card = tessomar_project::model::Card;

class CardTexts {
 public:
  // About a hundred screens of cards of a few thousand characters, and the longest card shown.
  static constexpr std::size_t kKeptBytes = 24u << 20;

  explicit CardTexts(TextSources sources, std::size_t kept_bytes = kKeptBytes);
  CardTexts(const CardTexts&) = delete;
  CardTexts& operator=(const CardTexts&) = delete;

  // The text of the card with this id as its file holds it now, when that is the text its record
  // describes (a card changed since it was recorded gives none until the record catches up); a
  // folder's `_.md`. Empty for an id these sources do not know. Safe on any thread.
  tessomar_common::SharedText text(std::string_view id) const;
  // The count of what the author wrote that the record of the card with this id holds, as
  // `TextSources::recorded_chars`; none for an id these sources do not know.
  std::optional<std::uint64_t> recorded_chars(std::string_view id) const;
  // The fingerprint the card's record holds; none for an id these sources do not know, a folder
  // and a card without one.
  std::optional<tessomar_project::Fingerprint> recorded(std::string_view id) const;
  // Whether `other` reads every card from the same place and for the same recorded text: if not,
  // a card may show another text than before.
  bool same_sources(const CardTexts& other) const;

 private:
  struct Kept {
    std::string_view id;
    tessomar_common::SharedText text;
  };
  tessomar_common::SharedText read(std::size_t at) const;

  TextSources sources_;
  std::unordered_map<std::string_view, std::size_t> at_;
  const std::size_t kept_bytes_;
  mutable std::mutex mutex_;
  // Most recently asked first.
  mutable std::list<Kept> kept_;
  mutable std::unordered_map<std::string_view, std::list<Kept>::iterator> kept_at_;
  mutable std::size_t bytes_ = 0;
};

// The texts the cards of `list` take theirs from while that list stands, registered by its holder
// (`owner`); none drops the registration. A list's cards move only when the list is replaced, and
// the holder registers again then.
void use_texts(const void* owner, const std::vector<Card>& list, std::shared_ptr<const CardTexts> texts);

// A card's text: the one it holds (the card in the editor, a text just written), else, for a card of
// a registered list, its text read on demand. Safe on any thread that may read the list.
tessomar_common::SharedText text_of(const Card& card);

// Whether the author wrote nothing yet in a card (`word_count` of its text is 0): from the text it
// holds, else from the count its record holds while its file is as recorded, else from its text.
bool has_no_words(const Card& card);

}  // namespace tessomar_desktop::data
