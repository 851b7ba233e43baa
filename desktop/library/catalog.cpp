/*
 * Turns JSON text into a Catalog, or into nothing when any part of it is unacceptable; no reason
 * and no partial result is given. read_catalog parses the text, read_shape and read_book check the
 * kind of each member they use and copy the values, and then the rules that span several fields
 * are applied, ending with books_agree. Members with names not looked up here are ignored, but a
 * repeated name refuses the object that holds it.
 */
#include "desktop/library/catalog.h"

#include <limits>
#include <map>
#include <set>

#include "common/strict_json.h"
#include "common/utf8.h"
#include "common/word_table.h"

namespace tessomar_desktop::library {

namespace {

namespace sj = tessomar_common::strict_json;
using Kind = sj::Kind;

// The members of an object by name; nothing when the value is not an object or repeats a member.
std::optional<std::map<std::string_view, const sj::Value*>> members(const sj::Value& v) {
  // keys and items run in parallel. The map holds views and pointers into v, so v must outlive it.
  if (v.kind != Kind::object) return std::nullopt;
  std::map<std::string_view, const sj::Value*> out;
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    if (!out.emplace(v.keys[i], &v.items[i]).second) return std::nullopt;
  }
  return out;
}

// A null pointer means the member is absent; a member written as JSON null still gives a value, of
// Kind::null.
const sj::Value* member(const std::map<std::string_view, const sj::Value*>& m, std::string_view name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

// Absent or null give none; `ok` turns false on any other kind than an unsigned integer.
std::optional<std::uint64_t> optional_u64(const sj::Value* v, bool& ok) {
  if (v == nullptr || v->kind == Kind::null) return std::nullopt;
  // ok is only ever turned false, so the caller starts it at true and must discard the returned
  // number once it is false.
  if (v->kind != Kind::unsigned_integer) ok = false;
  return v->unsigned_integer;
}

// "unknown" is a word of its own here, not a fallback: a word outside the table gives no
// membership, and the whole catalog is refused.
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
  // Both "on" and {"on": null} read as Membership::on, while {"on": 1} and {"on": null, "off":
  // null} give nothing. The size check also keeps the accesses to element 0 in range.
  if (v.kind == Kind::string) return membership_word(v.text);
  if (v.kind != Kind::object || v.items.size() != 1 || v.items[0].kind != Kind::null) return std::nullopt;
  return membership_word(v.keys[0]);
}

// Lineage, state, local_paths and key_available are required; title and updated_at_ms may be
// absent or null.
std::optional<CloudBook> read_book(const sj::Value& v) {
  auto m = members(v);
  if (!m) return std::nullopt;
  const sj::Value* lineage = member(*m, "lineage");
  const sj::Value* state = member(*m, "state");
  const sj::Value* paths = member(*m, "local_paths");
  const sj::Value* key = member(*m, "key_available");
  if (lineage == nullptr || state == nullptr || paths == nullptr || key == nullptr) return std::nullopt;
  if (lineage->kind != Kind::string || paths->kind != Kind::array || key->kind != Kind::boolean) return std::nullopt;
  CloudBook book;
  book.lineage = lineage->text;
  std::optional<Membership> s = read_membership(*state);
  if (!s) return std::nullopt;
  book.state = *s;
  // One path that is not a string refuses the book. An empty string passes here and is refused
  // later by books_agree.
  for (const sj::Value& p : paths->items) {
    if (p.kind != Kind::string) return std::nullopt;
    book.local_paths.push_back(p.text);
  }
  book.key_available = key->boolean;
  if (const sj::Value* title = member(*m, "title"); title != nullptr && title->kind != Kind::null) {
    if (title->kind != Kind::string) return std::nullopt;
    book.title = title->text;
  }
  bool ok = true;
  book.updated_at_ms = optional_u64(member(*m, "updated_at_ms"), ok);
  if (!ok) return std::nullopt;
  return book;
}

// Checks form only: a version other than 1 or a blank account still passes here and is refused by
// read_catalog.
std::optional<Catalog> read_shape(const sj::Value& v) {
  auto m = members(v);
  if (!m) return std::nullopt;
  const sj::Value* version = member(*m, "version");
  const sj::Value* account = member(*m, "account");
  const sj::Value* availability = member(*m, "availability");
  const sj::Value* books = member(*m, "books");
  if (version == nullptr || account == nullptr || availability == nullptr || books == nullptr) return std::nullopt;
  // The range is checked before the narrowing cast below; otherwise 4294967297 would wrap to 1 and
  // pass for the supported version.
  if (version->kind != Kind::unsigned_integer || version->unsigned_integer > std::numeric_limits<std::uint32_t>::max() ||
      account->kind != Kind::string || availability->kind != Kind::string || books->kind != Kind::array) {
    return std::nullopt;
  }
  std::optional<Availability> available = tessomar_common::value_of_word(kAvailabilities, availability->text);
  if (!available) return std::nullopt;
  Catalog c;
  c.version = static_cast<std::uint32_t>(version->unsigned_integer);
  c.account = account->text;
  c.availability = *available;
  bool ok = true;
  c.updated_at_ms = optional_u64(member(*m, "updated_at_ms"), ok);
  if (!ok) return std::nullopt;
  if (const sj::Value* enabled = member(*m, "enabled"); enabled != nullptr && enabled->kind != Kind::null) {
    if (enabled->kind != Kind::boolean) return std::nullopt;
    c.enabled = enabled->boolean;
  }
  // A single unreadable book refuses the whole catalog, so a caller never gets a list with books
  // silently left out.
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
  // Both containers hold views into the strings of books, which stay unchanged for the length of
  // the check.
  std::set<std::string_view> lineages;
  std::map<std::string_view, std::string_view> claimed;
  for (const CloudBook& b : books) {
    // Trimming serves only the blank test; uniqueness compares the lineages exactly as written.
    if (utf8::trim(b.lineage).empty() || !lineages.insert(b.lineage).second) return false;
    for (const std::string& path : b.local_paths) {
      if (path.empty()) return false;
      // Remembers the first lineage to claim each folder. If L1 lists /a twice, the second emplace
      // finds L1 again and passes; if L2 then lists /a, the lineages differ and the check fails.
      auto [it, fresh] = claimed.emplace(path, b.lineage);
      if (!fresh && it->second != b.lineage) return false;
    }
  }
  return true;
}

}  // namespace

// Without an expected account, any non-blank account is accepted; with one, the match must be
// exact.
std::optional<Catalog> read_catalog(std::string_view json, const std::optional<std::string>& expected_account) {
  tessomar_common::Result<sj::Value> parsed = sj::parse(json);
  if (!parsed) return std::nullopt;
  std::optional<Catalog> c = read_shape(*parsed);
  if (!c || c->version != 1 || utf8::trim(c->account).empty()) return std::nullopt;
  if (expected_account && c->account != *expected_account) return std::nullopt;
  // A missing catalog must not carry data that only a ready one could have. The timestamp is
  // tested for presence, so even an updated_at_ms of 0 refuses it.
  if (c->availability == Availability::missing) {
    if (c->updated_at_ms || !c->books.empty() || c->enabled) return std::nullopt;
    return c;
  }
  if (!books_agree(c->books)) return std::nullopt;
  return c;
}

}  // namespace tessomar_desktop::library
