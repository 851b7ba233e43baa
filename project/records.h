#pragma once
// The records of a project's two metadata files: `.tessomar/project.yaml` (ProjectFile) and
// `.tessomar/tree.yaml` (TreeFile, one NodeMeta per card or folder). The companion program reads
// and writes the same files, so every field here is part of a shared format; the YAML reading and
// writing live in project/yaml.h. Records are plain values: copying one copies it deeply.

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/rare.h"

namespace tessomar_project {

// The key in TreeFile::order under which the top-level nodes are listed; never a node of its own.
inline constexpr const char* kRootId = "_root";

using tessomar_common::Rare;

// What a node is: a card file or a folder.
enum class NodeKind : std::uint8_t { file, folder };

// "file" or "folder", the words tree.yaml and the companion use.
std::string_view node_kind_word(NodeKind kind);
std::optional<NodeKind> node_kind_from_word(std::string_view word);

// A node's kind as tree.yaml records it. The reader takes any text here (empty in a default record,
// or a word this version does not know); it is kept as read, so writing the record back loses
// nothing, and it is then neither a file nor a folder.
class RecordedKind {
 public:
  RecordedKind() = default;
  RecordedKind(NodeKind kind) : known_(kind) {}
  static RecordedKind from_word(std::string_view word);

  // The word to write: "file", "folder", or the text as read.
  std::string_view word() const;
  std::optional<NodeKind> known() const { return known_; }
  bool operator==(NodeKind kind) const { return known_ == kind; }
  bool operator==(const RecordedKind&) const = default;

 private:
  // The pointer first: the room after the kind is then the holder's to use (see NodeMeta::lost).
  Rare<std::string> unknown_word_;  // only when known_ is empty
  std::optional<NodeKind> known_;
};

// The mark stored in place of a character count when a card's bytes are not an acceptable text.
struct UnreadableMark {
  bool operator==(const UnreadableMark&) const = default;
};

// A card's character count (white space excluded), or the unreadable mark.
class CharCount {
 public:
  static CharCount of(std::uint64_t count) { return CharCount(count); }
  static CharCount unreadable() { return CharCount(std::nullopt); }
  CharCount(UnreadableMark) : CharCount(std::nullopt) {}

  bool is_unreadable() const { return !count_.has_value(); }
  // The count; 0 for the unreadable mark.
  std::uint64_t count() const { return count_.value_or(0); }
  bool operator==(const CharCount&) const = default;

 private:
  explicit CharCount(std::optional<std::uint64_t> count) : count_(count) {}
  std::optional<std::uint64_t> count_;
};

// A card's content fingerprint as tree.yaml records it: normally the lowercase hex SHA-256 of the
// card's raw bytes, held as its 32 bytes rather than as 64 digits, since a large project keeps one
// per card. Any other text found in its place (an edit by hand, another tool) is kept as read, so
// that writing the record back loses nothing; such a text equals no real fingerprint.
class Fingerprint {
 public:
  Fingerprint(std::string_view text);
  Fingerprint(const std::string& text) : Fingerprint(std::string_view(text)) {}
  Fingerprint(const char* text) : Fingerprint(std::string_view(text)) {}
  // The fingerprint of a SHA-256 digest itself, without its text.
  explicit Fingerprint(const std::array<unsigned char, 32>& digest) : digest_(digest) {}
  Fingerprint(const Fingerprint& other);
  Fingerprint(Fingerprint&&) noexcept = default;
  Fingerprint& operator=(const Fingerprint& other);
  Fingerprint& operator=(Fingerprint&&) noexcept = default;

  // Whether `text` has the form of a SHA-256 in lowercase hex: 64 such digits.
  static bool is_hex_digest(std::string_view text);

  // The text as tree.yaml writes it: the 64 hex digits, or the other text as read.
  std::string text() const;
  // Appends text() to `out`.
  void append_text(std::string& out) const;
  operator std::string() const { return text(); }  // for maps keyed by the text it replaced

  // Bytes for hashing: the digest's 32, or the other text.
  std::string_view key() const;

  bool operator==(const Fingerprint& other) const;
  template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
  bool operator==(const Text& text) const {
    return equals_text(text);
  }

 private:
  bool equals_text(std::string_view text) const;

  std::array<unsigned char, 32> digest_{};
  std::unique_ptr<std::string> other_;  // set when the text was not a hex digest
};

// Where a card made by combining other cards came from.
struct CombineOrigin {
  // Names of the card-trash entries holding the combined cards.
  std::vector<std::string> trashed_entries{};
  // Fingerprint of the combined card's text right after the combination.
  std::string fingerprint_at_combine{};
  bool operator==(const CombineOrigin&) const = default;
};

// One card or folder of tree.yaml.
struct NodeMeta {
  std::string path{};  // relative to the project root, "/"-separated, with the card's extension
  // `lost` lies in the room the kind leaves at its end: a large project holds one record per card.
  [[no_unique_address]] RecordedKind kind{};
  bool lost = false;  // not found on disk at the last scan
  std::optional<Fingerprint> sha256{};   // of the card file's raw bytes as last scanned
  std::optional<std::uint64_t> bytes{};  // file size as last scanned
  std::optional<std::uint64_t> mtime{};  // modification time as last scanned, ns since the epoch
  std::optional<CharCount> chars{};
  Rare<std::string> title{};  // display title, preferred over the name from `path`
  Rare<std::string> status{};
  std::vector<std::string> tags{};
  Rare<CombineOrigin> combined_from{};
  bool operator==(const NodeMeta&) const = default;
};

// The nodes of tree.yaml by id (node id -> node), read like a std::map ordered by the bytes of the
// ids, which is also the order in which they are written, and looked up by views of ids as well,
// so that holders of many ids (the resolved nodes) need not make a string for each lookup.
// A large project holds one node per card, so the entries lie in one block in id order, without a
// tree node of their own each: a lookup is a binary search, a walk in order reads memory in order,
// and a record read whole (or a run of new records) goes in at once, in the room made for it.
// Unlike a std::map's, an insertion or removal moves the entries after it, so it invalidates
// iterators and references to them; the id of an entry must not be changed through its iterator.
class NodeMap {
 public:
  using key_type = std::string;
  using mapped_type = NodeMeta;
  using value_type = std::pair<std::string, NodeMeta>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;
  using size_type = std::size_t;

  NodeMap() = default;
  // The entries in id order, the first of equal ids kept, as a std::map would.
  NodeMap(std::initializer_list<value_type> entries);

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const_iterator cbegin() const { return entries_.cbegin(); }
  const_iterator cend() const { return entries_.cend(); }
  auto rbegin() { return entries_.rbegin(); }
  auto rbegin() const { return entries_.rbegin(); }
  auto rend() { return entries_.rend(); }
  auto rend() const { return entries_.rend(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  // The first entry whose id is not below `id`.
  iterator lower_bound(std::string_view id);
  const_iterator lower_bound(std::string_view id) const;
  iterator find(std::string_view id);
  const_iterator find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != end(); }
  std::size_t count(std::string_view id) const { return contains(id) ? 1 : 0; }
  // The node of `id`; throws std::out_of_range when there is none.
  NodeMeta& at(std::string_view id);
  const NodeMeta& at(std::string_view id) const;
  // The node of `id`, a default one put in first when there is none.
  NodeMeta& operator[](std::string_view id) { return try_emplace(id).first->second; }

  // Puts in a node under `id` made from `args` unless `id` has one; the entry of `id`, and whether
  // it was put in.
  template <class... Args>
  std::pair<iterator, bool> try_emplace(std::string_view id, Args&&... args) {
    iterator at = lower_bound(id);
    if (at != end() && at->first == id) return {at, false};
    return {entries_.emplace(at, std::piecewise_construct, std::forward_as_tuple(id),
                             std::forward_as_tuple(std::forward<Args>(args)...)),
            true};
  }
  template <class Meta>
  std::pair<iterator, bool> emplace(std::string_view id, Meta&& meta) {
    return try_emplace(id, std::forward<Meta>(meta));
  }
  std::pair<iterator, bool> insert(value_type entry) { return emplace(entry.first, std::move(entry.second)); }
  template <class Meta>
  std::pair<iterator, bool> insert_or_assign(std::string_view id, Meta&& meta) {
    auto [at, put] = try_emplace(id, std::forward<Meta>(meta));
    if (!put) at->second = std::forward<Meta>(meta);
    return {at, put};
  }
  // Moves over the entries of `other` whose ids this map lacks; the others stay in `other`.
  void merge(NodeMap& other);

  iterator erase(const_iterator at) { return entries_.erase(at); }
  std::size_t erase(std::string_view id);

  // Puts in `sorted`, entries whose ids rise strictly, in one pass over this map: an entry whose id
  // the map holds already is dropped. Gives, per entry of `sorted`, where its id stands afterwards.
  std::vector<std::size_t> insert_sorted(std::vector<value_type> sorted);
  // Takes out the entries at `positions`, which rise strictly, in one pass.
  void erase_positions(const std::vector<std::size_t>& positions);
  // Takes `entries`, whose ids rise strictly, as the whole map.
  void assign_sorted(std::vector<value_type> entries) { entries_ = std::move(entries); }

  bool operator==(const NodeMap&) const = default;

  // Takes out the entries `pred` holds for, in one pass; how many.
  template <class Pred>
  friend std::size_t erase_if(NodeMap& map, Pred pred) {
    return std::erase_if(map.entries_, pred);
  }

 private:
  std::vector<value_type> entries_;
};

// The order map of tree.yaml: parent id (or _root) -> child ids, one entry per folder, ordered and
// looked up as the nodes are.
using OrderMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// The record of tree.yaml.
struct TreeFile {
  NodeMap nodes{};
  OrderMap order{};
  std::optional<std::string> work_root{};                  // node id of the folder chosen as the work
  bool operator==(const TreeFile&) const = default;
};

// The record of project.yaml.
struct ProjectFile {
  std::string id{};
  std::string title{};
  std::string format{};  // folder-format tag, "tessomar/2" for new projects; never compared
  std::optional<std::string> author{};
  // The template the project was made from (stored under the key `template`, a C++ keyword).
  std::optional<std::string> template_name{};
  std::optional<std::string> default_card_format{};  // md, txt or typ; anything else counts as md
  std::optional<bool> ignore_owned{};  // true: this system created the root .ignore file
  bool operator==(const ProjectFile&) const = default;
};

}  // namespace tessomar_project
