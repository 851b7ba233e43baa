/*
 * Builds phrases, words them through the text tables and reads them from JSON. A phrase stays a
 * tree of keys and values until text() is called, which words the innermost values first and hands
 * them to trf_with as fills. read_phrase accepts a tree only as a whole: one unknown key or
 * malformed value rejects all of it.
 */
#include "desktop/i18n/phrase.h"

#include <ostream>

#include "desktop/i18n/i18n.h"
#include "desktop/i18n/table.h"

namespace i18n {

namespace strict_json = tessomar_common::strict_json;

Phrase Phrase::of(std::string_view key, std::vector<Phrase> args) {
  Phrase p;
  p.key = std::string(key);
  p.args = std::move(args);
  return p;
}

Phrase Phrase::arg(std::string_view name, Phrase value) {
  value.name = std::string(name);
  return value;
}

Phrase Phrase::arg(std::string_view name, std::string words) { return arg(name, Phrase(std::move(words))); }

std::string Phrase::text() const {
  if (key.empty()) return words;
  std::vector<std::string> values;
  values.reserve(args.size());
  for (const Phrase& a : args) values.push_back(a.text());
  // Each fill only views its name and value, so `values` is completed first and must outlive the
  // trf_with call.
  std::vector<Fill> fills;
  fills.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) fills.push_back({args[i].name, values[i]});
  return trf_with(key, fills);
}

std::ostream& operator<<(std::ostream& out, const Phrase& phrase) { return out << phrase.text(); }

bool known_key(std::string_view key) noexcept {
  for (const Table& table : tables_in_lookup_order()) {
    if (find(table.entries, key) != nullptr) return true;
  }
  return false;
}

namespace {

// Nesting deeper than this is no phrase this system makes.
constexpr int kMaxDepth = 4;

std::optional<Phrase> read_at(const strict_json::Value& value, int depth) {
  // Plain strings are taken before the depth check, so it limits objects only: the outermost is at
  // depth 0, and one at depth 5 is refused.
  if (value.is_string()) return Phrase(value.text);
  if (value.kind != strict_json::Kind::object || depth > kMaxDepth) return std::nullopt;
  const strict_json::Value* key = value.find("key");
  if (key == nullptr || !key->is_string() || !known_key(key->text)) return std::nullopt;
  Phrase out = Phrase::of(key->text);
  if (const strict_json::Value* args = value.find("args")) {
    if (args->kind != strict_json::Kind::object) return std::nullopt;
    for (std::size_t i = 0; i < args->items.size(); ++i) {
      std::optional<Phrase> one = read_at(args->items[i], depth + 1);
      if (!one) return std::nullopt;
      // `keys` and `items` run in parallel: the key at i names the placeholder that the item at i
      // fills.
      out.args.push_back(Phrase::arg(args->keys[i], std::move(*one)));
    }
  }
  return out;
}

}  // namespace

std::optional<Phrase> read_phrase(const strict_json::Value& value) {
  // read_at would take a bare string as plain words; at the top level only an object counts as a
  // phrase.
  if (value.kind != strict_json::Kind::object) return std::nullopt;
  return read_at(value, 0);
}

}  // namespace i18n
