/*
 * Turns the kind words and digest texts of tree.yaml into compact values and back, and keeps the
 * nodes in one vector sorted by id. A fingerprint is held either as 32 bytes or, when its text is
 * not 64 lowercase hex digits, as a string on the heap, so its readers first ask which form they
 * have. Lookups in the map are binary searches, so every change must leave the ids rising
 * strictly. The bulk changes go through the vector in one pass and trust their input to be in
 * order already.
 */
#include "project/records.h"

#include <algorithm>
#include <stdexcept>

#include "common/ident.h"

namespace tessomar_project {

std::string_view node_kind_word(NodeKind kind) {
  switch (kind) {
    case NodeKind::file: return "file";
    case NodeKind::folder: return "folder";
  }
  return "file";
}

std::optional<NodeKind> node_kind_from_word(std::string_view word) {
  // Searches through node_kind_word, so both directions share one set of words; the match is
  // exact, and "File" gives nullopt.
  for (NodeKind kind : {NodeKind::file, NodeKind::folder})
    if (node_kind_word(kind) == word) return kind;
  return std::nullopt;
}

RecordedKind RecordedKind::from_word(std::string_view word) {
  RecordedKind out;
  out.known_ = node_kind_from_word(word);
  // The empty word sets neither member, which makes it equal to a default record; at most one of
  // the two is ever set.
  if (!out.known_ && !word.empty()) out.unknown_word_ = std::string(word);
  return out;
}

std::string_view RecordedKind::word() const {
  if (known_) return node_kind_word(*known_);
  return unknown_word_ ? std::string_view(*unknown_word_) : std::string_view();
}

namespace {

// A digest is written in lowercase only; the same hex in capitals is some other text.
int lower_hex_value(char c) { return c >= 'A' && c <= 'F' ? -1 : tessomar_common::hex_digit_value(c); }

}  // namespace

bool Fingerprint::is_hex_digest(std::string_view text) {
  // The constructor reads text[0] to text[63] on the strength of this length.
  if (text.size() != 64) return false;
  for (char c : text)
    if (lower_hex_value(c) < 0) return false;
  return true;
}

Fingerprint::Fingerprint(std::string_view text) {
  if (!is_hex_digest(text)) {
    other_ = std::make_unique<std::string>(text);
    return;
  }
  // Two digits make a byte, the high one first: "a3" gives 10 << 4 | 3 = 163.
  for (std::size_t i = 0; i < digest_.size(); ++i)
    digest_[i] = static_cast<unsigned char>(lower_hex_value(text[2 * i]) << 4 | lower_hex_value(text[2 * i + 1]));
}

Fingerprint::Fingerprint(const Fingerprint& other)
    : digest_(other.digest_), other_(other.other_ ? std::make_unique<std::string>(*other.other_) : nullptr) {}

Fingerprint& Fingerprint::operator=(const Fingerprint& other) {
  // The copy is built first and then moved in, so a failed allocation leaves this object as it
  // was.
  if (this != &other) *this = Fingerprint(other);
  return *this;
}

std::string Fingerprint::text() const {
  return other_ ? *other_ : tessomar_common::hex_of(digest_.data(), digest_.size());
}

void Fingerprint::append_text(std::string& out) const {
  if (other_) {
    out += *other_;
  } else {
    tessomar_common::append_hex(out, digest_.data(), digest_.size());
  }
}

// The view points into this object, so it must not outlive it or a change to it.
std::string_view Fingerprint::key() const {
  if (other_) return *other_;
  return {reinterpret_cast<const char*>(digest_.data()), digest_.size()};
}

bool Fingerprint::operator==(const Fingerprint& other) const {
  // Equal keys are not enough: another text of 32 characters could hold the very bytes of a
  // digest.
  return (other_ == nullptr) == (other.other_ == nullptr) && key() == other.key();
}

bool Fingerprint::equals_text(std::string_view text) const {
  if (other_) return *other_ == text;
  return is_hex_digest(text) && Fingerprint(text).digest_ == digest_;
}

}  // namespace tessomar_project

namespace tessomar_project {

namespace {

bool id_below(const NodeMap::value_type& entry, std::string_view id) { return std::string_view(entry.first) < id; }

}  // namespace

NodeMap::NodeMap(std::initializer_list<value_type> entries) {
  for (const value_type& entry : entries) try_emplace(entry.first, entry.second);
}

NodeMap::iterator NodeMap::lower_bound(std::string_view id) {
  return std::lower_bound(entries_.begin(), entries_.end(), id, id_below);
}

NodeMap::const_iterator NodeMap::lower_bound(std::string_view id) const {
  return std::lower_bound(entries_.begin(), entries_.end(), id, id_below);
}

NodeMap::iterator NodeMap::find(std::string_view id) {
  iterator at = lower_bound(id);
  return at != end() && at->first == id ? at : end();
}

NodeMap::const_iterator NodeMap::find(std::string_view id) const {
  const_iterator at = lower_bound(id);
  return at != end() && at->first == id ? at : end();
}

NodeMeta& NodeMap::at(std::string_view id) {
  iterator it = find(id);
  if (it == end()) throw std::out_of_range("no node with this id");
  return it->second;
}

const NodeMeta& NodeMap::at(std::string_view id) const {
  const_iterator it = find(id);
  if (it == end()) throw std::out_of_range("no node with this id");
  return it->second;
}

std::size_t NodeMap::erase(std::string_view id) {
  iterator it = find(id);
  if (it == end()) return 0;
  entries_.erase(it);
  return 1;
}

void NodeMap::merge(NodeMap& other) {
  std::vector<value_type> kept;
  std::vector<value_type> taken;
  // Both runs keep the id order of `other`, so `taken` meets what insert_sorted asks for and
  // `kept` is a valid map again.
  for (value_type& entry : other.entries_) (contains(entry.first) ? kept : taken).push_back(std::move(entry));
  other.entries_ = std::move(kept);
  insert_sorted(std::move(taken));
}

std::vector<std::size_t> NodeMap::insert_sorted(std::vector<value_type> sorted) {
  std::vector<std::size_t> where(sorted.size());
  if (entries_.empty()) {
    for (std::size_t k = 0; k < sorted.size(); ++k) where[k] = k;
    entries_ = std::move(sorted);
    return where;
  }
  // First which of them are new, walking both runs: the block then grows once, to its new size.
  std::vector<bool> fresh(sorted.size(), false);
  std::size_t added = 0;
  // `at` never goes back, so both runs are walked once. With a, c, e in the map and b, c, f coming
  // in, b and f are fresh and `added` is 2.
  for (std::size_t k = 0, at = 0; k < sorted.size(); ++k) {
    while (at < entries_.size() && entries_[at].first < sorted[k].first) ++at;
    fresh[k] = at == entries_.size() || entries_[at].first != sorted[k].first;
    if (fresh[k]) ++added;
  }
  if (added == 0) {
    for (std::size_t k = 0; k < sorted.size(); ++k) where[k] = static_cast<std::size_t>(find(sorted[k].first) - begin());
    return where;
  }
  std::size_t old_size = entries_.size();
  entries_.reserve(old_size + added);
  entries_.resize(old_size + added);
  // Then merged from the back, each entry moved once.
  std::size_t out = entries_.size();
  std::size_t old_at = old_size;
  // Filling from the back never overwrites an old entry still to be moved. In the example `out`
  // starts at 5: f goes to 4, c is skipped, e moves to 3 and c to 2, b goes to 1, and a stays.
  // `where` ends as 1, 2, 4.
  for (std::size_t k = sorted.size(); k-- > 0;) {
    if (!fresh[k]) continue;
    while (old_at > 0 && sorted[k].first < entries_[old_at - 1].first) entries_[--out] = std::move(entries_[--old_at]);
    entries_[--out] = std::move(sorted[k]);
    where[k] = out;
  }
  // An id that was there already names the entry holding it, now that every entry stands still.
  for (std::size_t k = 0; k < sorted.size(); ++k)
    if (!fresh[k]) where[k] = static_cast<std::size_t>(find(sorted[k].first) - begin());
  return where;
}

void NodeMap::erase_positions(const std::vector<std::size_t>& positions) {
  if (positions.empty()) return;
  // Entries before the first position stay put. Taking 1 and 3 out of a, b, c, d, e moves c to 1
  // and e to 2, then cuts the size to 3. Positions must lie inside the map: `out` starts at the
  // first one and becomes the new size.
  std::size_t out = positions.front();
  std::size_t next = 0;
  for (std::size_t at = positions.front(); at < entries_.size(); ++at) {
    if (next < positions.size() && positions[next] == at) {
      ++next;
      continue;
    }
    if (out != at) entries_[out] = std::move(entries_[at]);
    ++out;
  }
  entries_.resize(out);
}

}  // namespace tessomar_project
