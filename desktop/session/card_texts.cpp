/*
 * Gives the text of a card that the list holds without one, reading its file on demand and keeping
 * recent texts up to a byte bound. The owner of a list registers its address range and its
 * CardTexts through use_texts; text_of then finds the source from the card's address and asks it
 * by id. An unknown card or a failed read gives an empty text. The kept texts and the registry
 * have separate mutexes, and neither is held during a file read.
 */
#include "desktop/session/card_texts.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <variant>

#include "common/fs.h"
#include "desktop/session/card_list.h"
#include "project/body.h"

namespace tessomar_desktop::data {

namespace format = tessomar_project::format;

namespace {

// What an entry costs beside its characters, so that many empty texts still count.
constexpr std::size_t kEntryBytes = 64;

}  // namespace

CardTexts::CardTexts(TextSources sources, std::size_t kept_bytes)
    : sources_(std::move(sources)), kept_bytes_(kept_bytes) {
  at_.reserve(sources_.size());
  // When an id occurs twice, the first source with it is the one found.
  for (std::size_t i = 0; i < sources_.size(); ++i) at_.try_emplace(sources_.id(i), i);
}

tessomar_common::SharedText CardTexts::read(std::size_t at) const {
  const char* path = sources_.path(at);
  if (*path == '\0') return {};
  if (!sources_.folder(at)) {
    const std::optional<tessomar_project::Fingerprint>& recorded = sources_.recorded(at);
    if (!recorded) return {};
    std::optional<format::LeafScan> scan = format::scan_leaf(path, sources_.root());
    // A file whose hash differs from the recorded one gives no text, so a card never shows content
    // its fingerprint does not describe.
    if (!scan || scan->sha256 != recorded) return {};
    return std::move(scan->text);
  }
  if (tessomar_common::is_cloud_placeholder(path)) return {};
  format::BodyRead read = format::read_body_result(path, sources_.root());
  if (auto* text = std::get_if<format::BodyRead::Text>(&read.v)) return std::move(text->text);
  return {};
}

tessomar_common::SharedText CardTexts::text(std::string_view id) const {
  const auto source = at_.find(id);
  if (source == at_.end()) return {};
  // The kept entries are keyed by the id in sources_, which outlives the caller's view.
  const std::string_view key = sources_.id(source->second);
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (const auto hit = kept_at_.find(key); hit != kept_at_.end()) {
      // The front is the last used. Moving the node with splice leaves the iterators in kept_at_
      // valid.
      kept_.splice(kept_.begin(), kept_, hit->second);
      return hit->second->text;
    }
  }
  // Read outside the lock: readers of other cards need not wait for this one's file.
  tessomar_common::SharedText text = read(source->second);
  const std::lock_guard<std::mutex> hold(mutex_);
  // Another thread may have read the same card meanwhile; its entry stays, as a second one would
  // count the bytes twice.
  if (const auto hit = kept_at_.find(key); hit != kept_at_.end()) return hit->second->text;
  kept_.push_front({key, text});
  kept_at_.emplace(key, kept_.begin());
  bytes_ += text.size() + kEntryBytes;
  // The text just read stays even when it alone is over the bound: it is being shown.
  while (bytes_ > kept_bytes_ && kept_.size() > 1) {
    // With a bound of 1000, a text of 500 bytes (564) and then one of 600 (664) make 1228, so the
    // older goes and 664 remain.
    const Kept& last = kept_.back();
    bytes_ -= last.text.size() + kEntryBytes;
    kept_at_.erase(last.id);
    kept_.pop_back();
  }
  return text;
}

std::optional<std::uint64_t> CardTexts::recorded_chars(std::string_view id) const {
  const auto source = at_.find(id);
  if (source == at_.end()) return std::nullopt;
  return sources_.recorded_chars(source->second);
}

std::optional<tessomar_project::Fingerprint> CardTexts::recorded(std::string_view id) const {
  const auto source = at_.find(id);
  if (source == at_.end() || sources_.folder(source->second)) return std::nullopt;
  return sources_.recorded(source->second);
}

bool CardTexts::same_sources(const CardTexts& other) const {
  const TextSources& a = sources_;
  const TextSources& b = other.sources_;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.recorded(i) != b.recorded(i) || a.id(i) != b.id(i) || std::strcmp(a.path(i), b.path(i)) != 0) return false;
  }
  return true;
}

namespace {

// The range is half-open and by address, so it holds only until the owner's vector moves or frees
// its storage.
struct Registered {
  const void* owner;
  const Card* begin;
  const Card* end;
  std::shared_ptr<const CardTexts> texts;
};

std::mutex& registry_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Registered>& registry() {
  static std::vector<Registered> lists;
  return lists;
}

}  // namespace

void use_texts(const void* owner, const std::vector<Card>& list, std::shared_ptr<const CardTexts> texts) {
  const std::lock_guard<std::mutex> hold(registry_mutex());
  std::vector<Registered>& lists = registry();
  // The owner's earlier range goes first; null texts or an empty list then leave it unregistered.
  std::erase_if(lists, [owner](const Registered& r) { return r.owner == owner; });
  if (texts && !list.empty()) lists.push_back({owner, list.data(), list.data() + list.size(), std::move(texts)});
}

namespace {

std::shared_ptr<const CardTexts> texts_of(const Card& card) {
  const std::lock_guard<std::mutex> hold(registry_mutex());
  for (const Registered& r : registry()) {
    // std::less orders pointers into different arrays, which the plain operator does not promise.
    // A copy of a card outside the list matches no range.
    if (!std::less<const Card*>()(&card, r.begin) && std::less<const Card*>()(&card, r.end)) return r.texts;
  }
  return nullptr;
}

}  // namespace

tessomar_common::SharedText text_of(const Card& card) {
  if (!card.body.empty()) return card.body;
  const std::shared_ptr<const CardTexts> texts = texts_of(card);
  return texts ? texts->text(card.id) : tessomar_common::SharedText();
}

bool has_no_words(const Card& card) {
  if (card.body.empty()) {
    if (const std::shared_ptr<const CardTexts> texts = texts_of(card)) {
      // A recorded count answers without reading the file.
      if (const std::optional<std::uint64_t> chars = texts->recorded_chars(card.id)) return *chars == 0;
    }
  }
  return word_count(text_of(card), card.format) == 0;
}

}  // namespace tessomar_desktop::data
