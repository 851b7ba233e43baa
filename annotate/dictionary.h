#pragma once
// The classified dictionary of metadiscourse markers: the words and two-part frames (在……看来,
// 因为……所以) by which a writer organises a text or addresses the reader. Its text, one JSON
// object a line, is compiled into the program and read once per process into the shared `Dict`.
//
// A line's keys: `w` the marker as written, a two-part marker holding the gap mark "……" between
// its head and its tail; `c` its senses, each [class, subclass, category]; `u` and `x` marks (0–255,
// read but unused); `e` up to a few examples, each {a: author, t: title, s: sentence}. A row may
// also be an array of those five values, an example an array of its three. Lines that cannot be
// read are left out without a word: the dictionary is ours, and a reader never fails.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessomar_annotate {

// Two U+2026 HORIZONTAL ELLIPSIS between the head and the tail of a two-part marker.
inline constexpr std::string_view kGapMark = "……";

// Category under which unclassified markers are counted.
inline constexpr std::string_view kUnclassifiedCategory = "待归类";

// The class whose markers address the reader rather than organise the text.
inline constexpr std::string_view kInterpersonalClass = "人际元话语";

// Pieces longer than this many characters are never looked for in a text.
inline constexpr std::size_t kMaxPieceChars = 16;

struct Sense {
  std::string class_name;
  std::string subclass;
  std::string category;
  bool operator==(const Sense&) const = default;
};

struct Example {
  std::string author;
  std::string title;
  std::string sentence;
  bool operator==(const Example&) const = default;
};

struct Entry {
  std::string word;                // as written, gap mark included
  std::vector<std::string> parts;  // one (a plain marker) or two (head, tail); never empty texts
  std::vector<Sense> senses;       // at least one
  std::vector<Example> examples;
  bool unclassified = false;  // some sense has class, subclass and category all equal
  bool multi_class = false;   // some sense lies in another class than the first
};

struct Dict {
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  // Every readable line in order; an entry's number is its position here.
  std::vector<Entry> entries;
  // Every distinct part text, numbered in order of first appearance (head before tail). Heads,
  // tails and plain markers share this one numbering.
  std::vector<std::string> pieces;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> piece_ids;
  // Per piece: the plain marker whose single part it is (the last such line wins), or none.
  std::vector<std::optional<std::uint32_t>> whole;
  // Per piece: the two-part markers whose head it is, in line order.
  std::vector<std::vector<std::uint32_t>> heads;
  // Characters of the longest part, at most kMaxPieceChars; 0 when there are no entries.
  std::size_t max_piece_chars = 0;

  // The process-wide dictionary over the built-in text, built by the first call (callers from
  // other threads meanwhile wait for it), never changed or freed afterwards.
  static const Dict& shared();
  // Reads a dictionary text; never fails, leaving out what cannot be read.
  static Dict parse(std::string_view text);

  // The piece number of a text, or none.
  std::optional<std::uint32_t> piece_id(std::string_view text) const;
  // The piece number of the tail of a two-part entry; none for a plain marker.
  std::optional<std::uint32_t> tail_id(std::size_t entry) const;
};

}  // namespace tessomar_annotate
