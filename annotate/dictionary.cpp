/*
 * Turns the dictionary text into a `Dict` in three passes. The first reads it line by line; a line
 * that fails a check in one of the helpers comes back as an empty optional and adds no entry. The
 * second numbers the distinct part texts, and the third uses those numbers to file each entry as a
 * plain marker or under its head, so the passes must keep this order. `shared` runs the same parse
 * once over the embedded bytes.
 */
#include "annotate/dictionary.h"

#include <algorithm>

#include "common/strict_json.h"
#include "common/utf8.h"

extern "C" const unsigned char tsm_blob_metadiscourse_dictionary[];
extern "C" const unsigned char tsm_blob_metadiscourse_dictionary_end[];

namespace tessomar_annotate {

namespace {

namespace json = tessomar_common::strict_json;
namespace utf8 = tessomar_common::utf8;

// Every key of an object once; the reader skips unknown keys, so a repeated one would pass unseen.
bool keys_unique(const json::Value& v) {
  for (std::size_t i = 0; i < v.keys.size(); ++i)
    for (std::size_t j = i + 1; j < v.keys.size(); ++j)
      if (v.keys[i] == v.keys[j]) return false;
  return true;
}

std::optional<json::Record> record_of(const json::Value& v, std::string_view name,
                                      std::vector<std::string_view> fields) {
  // Checked before the read, since only objects carry keys; a row or example written as an array
  // goes straight on.
  if (v.kind == json::Kind::object && !keys_unique(v)) return std::nullopt;
  auto rec = json::Record::read(v, name, std::move(fields), json::Unknown::skip);
  if (!rec) return std::nullopt;
  return std::move(*rec);
}

// A mark read and dropped: absent, or an integer from 0 to 255.
bool mark_ok(const json::Record& rec, std::string_view field) {
  // An absent mark becomes 0 and passes, 255 passes, and 256 makes the whole line unreadable.
  auto n = rec.u64_or(field, 0);
  return n && *n <= 255;
}

std::optional<Example> example_of(const json::Value& v) {
  auto rec = record_of(v, "Example", {"a", "t", "s"});
  if (!rec) return std::nullopt;
  auto author = rec->required_string("a");
  auto title = rec->required_string("t");
  auto sentence = rec->required_string("s");
  if (!author || !title || !sentence) return std::nullopt;
  return Example{std::move(*author), std::move(*title), std::move(*sentence)};
}

// The senses of `c`: inner arrays of three strings; arrays of another length are skipped, anything
// else makes the line unreadable.
std::optional<std::vector<Sense>> senses_of(const json::Value& c) {
  if (c.kind != json::Kind::array) return std::nullopt;
  std::vector<Sense> senses;
  for (const json::Value& inner : c.items) {
    if (inner.kind != json::Kind::array) return std::nullopt;
    for (const json::Value& s : inner.items)
      if (!s.is_string()) return std::nullopt;
    // The length is looked at only after every item proved to be a string, so [1, "b"] rejects the
    // line while ["a", "b"] is merely skipped.
    if (inner.items.size() == 3) senses.push_back({inner.items[0].text, inner.items[1].text, inner.items[2].text});
  }
  return senses;
}

// Empty pieces are dropped, so "甲……乙" gives 甲 and 乙, "甲……" gives 甲 alone, and "……" gives nothing.
// The parts are copies and outlive `word`.
std::vector<std::string> split_at_gaps(std::string_view word) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    std::size_t gap = word.find(kGapMark, from);
    std::string_view part = word.substr(from, gap == std::string_view::npos ? std::string_view::npos : gap - from);
    if (!part.empty()) parts.emplace_back(part);
    if (gap == std::string_view::npos) break;
    from = gap + kGapMark.size();
  }
  return parts;
}

std::optional<Entry> entry_of(std::string_view line) {
  auto value = json::parse(line);
  if (!value) return std::nullopt;
  auto rec = record_of(*value, "Row", {"w", "c", "u", "x", "e"});
  if (!rec) return std::nullopt;
  auto word = rec->required_string("w");
  const json::Value* c = rec->get("c");
  if (!word || !c || !mark_ok(*rec, "u") || !mark_ok(*rec, "x")) return std::nullopt;
  auto senses = senses_of(*c);
  if (!senses) return std::nullopt;

  Entry entry;
  if (const json::Value* e = rec->get("e")) {
    if (e->kind != json::Kind::array) return std::nullopt;
    for (const json::Value& item : e->items) {
      auto example = example_of(item);
      if (!example) return std::nullopt;
      entry.examples.push_back(std::move(*example));
    }
  }
  entry.parts = split_at_gaps(*word);
  // This refuses a word made of gap marks alone and one with three or more parts. It also
  // guarantees a first sense, which the loop below and later readers take with `front()`
  // unchecked.
  if (entry.parts.empty() || entry.parts.size() > 2 || senses->empty()) return std::nullopt;
  entry.word = std::move(*word);
  entry.senses = std::move(*senses);
  for (const Sense& s : entry.senses) {
    entry.unclassified |= s.class_name == s.subclass && s.subclass == s.category;
    entry.multi_class |= s.class_name != entry.senses.front().class_name;
  }
  return entry;
}

}  // namespace

Dict Dict::parse(std::string_view text) {
  Dict dict;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t lf = text.find('\n', from);
    std::string_view line = text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
    // Without a closing line feed the position jumps to the end of the text, so the last line is
    // still read and the loop then stops.
    from = lf == std::string_view::npos ? text.size() : lf + 1;
    line = utf8::trim(line);
    if (line.empty()) continue;
    if (auto entry = entry_of(line)) dict.entries.push_back(std::move(*entry));
  }

  std::size_t longest = 0;
  for (const Entry& entry : dict.entries)
    for (const std::string& part : entry.parts) {
      longest = std::max(longest, utf8::count_chars(part));
      // The next free number is the current size of `pieces`; a text already known keeps its old
      // number and is not pushed again. After 因为……所以 takes 0 and 1, a plain 所以 reuses 1.
      if (dict.piece_ids.emplace(part, static_cast<std::uint32_t>(dict.pieces.size())).second)
        dict.pieces.push_back(part);
    }
  dict.max_piece_chars = std::min(longest, kMaxPieceChars);

  dict.whole.assign(dict.pieces.size(), std::nullopt);
  dict.heads.assign(dict.pieces.size(), {});
  for (std::uint32_t n = 0; n < dict.entries.size(); ++n) {
    const Entry& entry = dict.entries[n];
    // The pass above numbered every part, so this lookup finds one.
    std::uint32_t first = *dict.piece_id(entry.parts.front());
    if (entry.parts.size() == 1)
      dict.whole[first] = n;
    else
      dict.heads[first].push_back(n);
  }
  return dict;
}

const Dict& Dict::shared() {
  // The length comes from the distance between the two symbols, so the bytes need no closing null.
  static const Dict dict = parse(std::string_view(
      reinterpret_cast<const char*>(tsm_blob_metadiscourse_dictionary),
      static_cast<std::size_t>(tsm_blob_metadiscourse_dictionary_end - tsm_blob_metadiscourse_dictionary)));
  return dict;
}

std::optional<std::uint32_t> Dict::piece_id(std::string_view text) const {
  auto found = piece_ids.find(text);
  if (found == piece_ids.end()) return std::nullopt;
  return found->second;
}

// `entry` must be below `entries.size()`; it is not checked here.
std::optional<std::uint32_t> Dict::tail_id(std::size_t entry) const {
  const Entry& e = entries[entry];
  if (e.parts.size() < 2) return std::nullopt;
  return piece_id(e.parts[1]);
}

}  // namespace tessomar_annotate
