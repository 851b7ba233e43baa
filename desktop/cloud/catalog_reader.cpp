/*
 * Turns the companion's catalog answer into a library catalog in two passes. The first reads shape
 * and types, book by book, into typed values; the second applies the rules that span members, such
 * as version, account and which book claims which folder. The text form of `read_catalog` only
 * parses and then takes the same path as the form given a parsed value. Each helper returns
 * nothing at its first fault and its caller passes that on, so no partly filled catalog gets out.
 */
#include "desktop/cloud/catalog_reader.h"

#include <limits>
#include <map>
#include <set>

#include "common/answer_record.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "common/word_table.h"

namespace tessomar_desktop::cloud {

using library::Availability;
using library::Catalog;
using library::CloudBook;
using library::Membership;

namespace {

namespace sj = tessomar_common::strict_json;
using Kind = sj::Kind;

// "unknown" is a word the companion may send, not a fallback: a word outside this table yields
// nothing and so fails the whole catalog.
constexpr std::pair<std::string_view, Membership> kMemberships[] = {
    {"on", Membership::on},
    {"off", Membership::off},
    {"unknown", Membership::unknown},
};

constexpr std::pair<std::string_view, Availability> kAvailabilities[] = {
    {"ready", Availability::ready},
    {"missing", Availability::missing},
};

std::optional<Membership> membership_word(std::string_view word) {
  return tessomar_common::value_of_word(kMemberships, word);
}

// A string, or an object with exactly one member named by the word whose value is null.
std::optional<Membership> read_membership(const sj::Value& v) {
  if (v.kind == Kind::string) return membership_word(v.text);
  // The size test comes before the indexing, so an empty object is refused and never indexed.
  // {"on": null} reads as on; {"on": true} or an object with two members reads as nothing.
  if (v.kind != Kind::object || v.items.size() != 1 || v.items[0].kind != Kind::null) return std::nullopt;
  return membership_word(v.keys[0]);
}

std::optional<CloudBook> read_book(const sj::Value& v) {
  tessomar_common::Result<sj::Record> m = sj::answer_record(
      v, "cloud book", {"lineage", "state", "local_paths", "key_available", "title", "updated_at_ms"});
  if (!m) return std::nullopt;
  const sj::Value* state = m->get("state");
  const sj::Value* paths = array_if(*m, "local_paths");
  auto lineage = m->required_string("lineage");
  auto key = m->required_bool("key_available");
  auto title = m->optional_string("title");
  auto updated = m->optional_u64("updated_at_ms");
  // For `title` and `updated` this asks only whether the read failed; what they hold is handed on
  // unjudged.
  if (state == nullptr || paths == nullptr || !lineage || !key || !title || !updated) return std::nullopt;
  CloudBook book;
  book.lineage = std::move(*lineage);
  std::optional<Membership> s = read_membership(*state);
  if (!s) return std::nullopt;
  book.state = *s;
  // Order and repeats are kept. An empty path passes here and is refused later by `books_agree`.
  for (const sj::Value& p : paths->items) {
    if (p.kind != Kind::string) return std::nullopt;
    book.local_paths.push_back(p.text);
  }
  book.key_available = *key;
  book.title = std::move(*title);
  book.updated_at_ms = *updated;
  return book;
}

std::optional<Catalog> read_shape(const sj::Value& v) {
  tessomar_common::Result<sj::Record> m = sj::answer_record(
      v, "cloud catalog", {"version", "account", "availability", "books", "updated_at_ms", "enabled"});
  if (!m) return std::nullopt;
  auto version = m->required_u64("version");
  auto account = m->required_string("account");
  auto availability = m->required_string("availability");
  const sj::Value* books = array_if(*m, "books");
  auto updated = m->optional_u64("updated_at_ms");
  // The range test must come before the cast below: 4294967297 narrowed to 32 bits would become 1
  // and pass as the supported version.
  if (!version || *version > std::numeric_limits<std::uint32_t>::max() || !account || !availability ||
      books == nullptr || !updated) {
    return std::nullopt;
  }
  std::optional<Availability> available = tessomar_common::value_of_word(kAvailabilities, *availability);
  if (!available) return std::nullopt;
  Catalog c;
  c.version = static_cast<std::uint32_t>(*version);
  c.account = std::move(*account);
  c.availability = *available;
  c.updated_at_ms = *updated;
  // An absent member and a null one are treated alike and leave `c.enabled` at its initial value;
  // anything else must be a boolean.
  if (const sj::Value* enabled = m->get("enabled"); enabled != nullptr && enabled->kind != Kind::null) {
    if (enabled->kind != Kind::boolean) return std::nullopt;
    c.enabled = enabled->boolean;
  }
  for (const sj::Value& b : books->items) {
    std::optional<CloudBook> book = read_book(b);
    if (!book) return std::nullopt;
    c.books.push_back(std::move(*book));
  }
  return c;
}

namespace utf8 = tessomar_common::utf8;

// Lineages unique and non-blank; a folder may be listed twice by one book but never by two.
bool books_agree(const std::vector<CloudBook>& books) {
  // Both containers hold views into the strings of `books`, which must stay unchanged while they
  // are in use.
  std::set<std::string_view> lineages;
  std::map<std::string_view, std::string_view> claimed;
  for (const CloudBook& b : books) {
    // Trimming serves only the blank test. Uniqueness is judged on the untrimmed bytes, so "a" and
    // "a " count as two lineages.
    if (utf8::trim(b.lineage).empty() || !lineages.insert(b.lineage).second) return false;
    for (const std::string& path : b.local_paths) {
      if (path.empty()) return false;
      // `emplace` keeps an existing entry, so `it->second` is the first claimant. If book A lists
      // "/x" twice, the second finds A itself and passes; if book B then lists "/x", it finds A
      // and the catalog fails.
      auto [it, fresh] = claimed.emplace(path, b.lineage);
      if (!fresh && it->second != b.lineage) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<Catalog> read_catalog(std::string_view json, const std::optional<std::string>& expected_account) {
  tessomar_common::Result<sj::Value> parsed = sj::parse(json);
  if (!parsed) return std::nullopt;
  return read_catalog(*parsed, expected_account);
}

std::optional<Catalog> read_catalog(const sj::Value& value, const std::optional<std::string>& expected_account) {
  std::optional<Catalog> c = read_shape(value);
  if (!c || c->version != 1 || utf8::trim(c->account).empty()) return std::nullopt;
  // Without an expected account, any non-blank one is accepted.
  if (expected_account && c->account != *expected_account) return std::nullopt;
  // A missing catalog must carry no contents at all; with no books there is nothing left for
  // `books_agree` to compare.
  if (c->availability == Availability::missing) {
    if (c->updated_at_ms || !c->books.empty() || c->enabled) return std::nullopt;
    return c;
  }
  if (!books_agree(c->books)) return std::nullopt;
  return c;
}

}  // namespace tessomar_desktop::cloud
