/*
 * Reads the backup status JSON into a StatusWire and reduces that to the marks the library takes.
 * parse_status has read_status check the shape field by field and then, for an enabled backup
 * only, checks that the three book lists agree with each other. The first problem met ends the
 * reading, so the caller gets either a whole status or one Phrase to show, never a half-filled
 * status. backup_marks runs on a finished status and checks nothing itself.
 */
#include "desktop/cloud/backup_status.h"

#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "common/word_table.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::cloud {

namespace {

namespace sj = tessomar_common::strict_json;
using tessomar_common::Error;
using tessomar_common::Result;

// A word without a row here is not an error; it reads as BookState::unknown, so a new state needs
// a row to be told apart.
constexpr std::pair<std::string_view, BookState> kBookStates[] = {
    {"on", BookState::on},
    {"off", BookState::off},
};

// A book state: a string, or a one-key object whose value is null naming it; any other word is
// unknown.
Result<BookState> read_state(const sj::Record& row, const sj::Value& v) {
  // {"on": null} reads as on, while {"on": 1} fails this test and ends as a type error below. The
  // size test has to come first, since items[0] and keys[0] exist only when the object has an
  // entry.
  if (v.kind == sj::Kind::object && v.items.size() == 1 && v.items[0].kind == sj::Kind::null) {
    return tessomar_common::value_of_word(kBookStates, v.keys[0]).value_or(BookState::unknown);
  }
  if (!v.is_string()) return row.type_error("state", v, "a book state");
  return tessomar_common::value_of_word(kBookStates, v.text).value_or(BookState::unknown);
}

Result<BookEntry> read_book_entry(const sj::Value& v) {
  auto row = sj::Record::read(v, "BookEntry", {"title", "path", "state", "collaborators"}, sj::Unknown::skip);
  if (!row) return std::move(row).error();
  BookEntry book;
  auto title = row->required_string("title");
  if (!title) return std::move(title).error();
  auto path = row->required_string("path");
  if (!path) return std::move(path).error();
  const sj::Value* state = row->get("state");
  // The state must be present even though its word may be unknown: a missing field refuses the
  // entry, and with it the whole status.
  if (!state) return row->missing("state");
  auto read = read_state(*row, *state);
  if (!read) return std::move(read).error();
  auto collaborators = row->optional_u64("collaborators");
  if (!collaborators) return std::move(collaborators).error();
  return BookEntry{std::move(*title), std::move(*path), *read, *collaborators};
}

Result<BookRef> read_off(const sj::Value& v) {
  auto row = sj::Record::read(v, "BookRef", {"title", "path"}, sj::Unknown::skip);
  if (!row) return std::move(row).error();
  auto title = row->required_string("title");
  if (!title) return std::move(title).error();
  auto path = row->required_string("path");
  if (!path) return std::move(path).error();
  return BookRef{std::move(*title), std::move(*path)};
}

// Only the path is kept, which is why the skipped books are plain strings and not BookRefs.
Result<std::string> read_skipped(const sj::Value& v) {
  auto row = sj::Record::read(v, "SkippedBook", {"path"}, sj::Unknown::skip);
  if (!row) return std::move(row).error();
  return row->required_string("path");
}

// A required list of `field`, each element read by `one`.
template <class ReadOne>
auto required_list(const sj::Record& r, std::string_view field, ReadOne one)
    -> Result<std::vector<typename std::decay_t<decltype(one(std::declval<const sj::Value&>()))>::value_type>> {
  // The element type is taken from what the reader returns: read_off gives Result<BookRef>, so the
  // list is a vector of BookRef. An absent field is an error and is not taken as an empty list.
  const sj::Value* v = r.get(field);
  if (!v) return r.missing(field);
  return sj::read_list(*v, one);
}

Result<StatusWire> read_status(const sj::Value& json) {
  auto r = sj::Record::read(json, "StatusWire",
                            {"enabled", "syncing", "generation", "device_name", "local_books", "books_off", "skipped",
                             "asset_max_bytes", "asset_max_human", "books", "quota_gb", "key_protected", "key_damaged", "restorable"},
                            sj::Unknown::skip);
  if (!r) return std::move(r).error();
  StatusWire s;
  auto enabled = r->required_bool("enabled");
  if (!enabled) return std::move(enabled).error();
  s.enabled = *enabled;
  // Absent and null both leave syncing empty, which differs from false: the backup pane shows an
  // enabled backup with empty syncing as on but unconfirmed, and one with false as paused.
  if (const sj::Value* syncing = r->get("syncing"); syncing && syncing->kind != sj::Kind::null) {
    if (syncing->kind != sj::Kind::boolean) return r->type_error("syncing", *syncing, "a boolean");
    s.syncing = syncing->boolean;
  }
  auto generation = r->required_u64("generation");
  if (!generation) return std::move(generation).error();
  s.generation = *generation;
  auto device = r->optional_string("device_name");
  if (!device) return std::move(device).error();
  s.device_name = std::move(*device);
  auto local = r->required_u64("local_books");
  if (!local) return std::move(local).error();
  s.local_books = *local;
  auto off = required_list(*r, "books_off", read_off);
  if (!off) return std::move(off).error();
  s.books_off = std::move(*off);
  auto skipped = required_list(*r, "skipped", read_skipped);
  if (!skipped) return std::move(skipped).error();
  s.skipped = std::move(*skipped);
  auto max_bytes = r->optional_u64("asset_max_bytes");
  if (!max_bytes) return std::move(max_bytes).error();
  s.asset_max_bytes = *max_bytes;
  auto max_human = r->optional_string("asset_max_human");
  if (!max_human) return std::move(max_human).error();
  s.asset_max_human = std::move(*max_human);
  auto books = required_list(*r, "books", read_book_entry);
  if (!books) return std::move(books).error();
  s.books = std::move(*books);
  // Stays empty when the companion gives no quota; the backup pane then shows 5.
  auto quota = r->optional_u64("quota_gb");
  if (!quota) return std::move(quota).error();
  s.quota_gb = *quota;
  // These three flags follow the same rule as syncing: absent or null stays empty, any other
  // non-boolean is an error. Storing false for an absent key_protected would bring up the pane's
  // passphrase block, and a false restorable would override its own guess from the local book
  // count.
  for (auto [field, into] : {std::pair{"key_protected", &s.key_protected}, std::pair{"key_damaged", &s.key_damaged},
                             std::pair{"restorable", &s.restorable}}) {
    if (const sj::Value* v = r->get(field); v && v->kind != sj::Kind::null) {
      if (v->kind != sj::Kind::boolean) return r->type_error(field, *v, "a boolean");
      *into = v->boolean;
    }
  }
  return s;
}

// The smallest path two sets share, byte by byte; none when they share none.
std::optional<std::string_view> first_shared(const std::set<std::string_view>& a, const std::set<std::string_view>& b) {
  // A set is walked in ascending order, so the first hit is the smallest: {a, c, d} and {c, d}
  // give c. The path named in the message therefore does not depend on the order of the JSON
  // lists.
  for (std::string_view p : a) {
    if (b.contains(p)) return p;
  }
  return std::nullopt;
}

}  // namespace

std::variant<StatusWire, i18n::Phrase> parse_status(const sj::Value& json) {
  Result<StatusWire> read = read_status(json);
  if (!read) return i18n::Phrase::of("sync.err_status_unreadable", {i18n::Phrase::arg("e", read.error().message())});
  const StatusWire& s = *read;
  // A disabled backup returns before the list checks, so its lists may still repeat or share
  // paths.
  if (!s.enabled) return std::move(read).value();
  // The map and the sets below hold views and pointers into the status inside read, so read must
  // not be moved from until the last check is done.
  std::map<std::string_view, const BookEntry*> first;
  for (const BookEntry& b : s.books) {
    // emplace keeps the first entry for a path, and later ones are compared with it. An equal
    // repeat passes and stays in the list; the same path once on and once off is refused.
    auto [at, fresh] = first.emplace(b.path, &b);
    if (!fresh && !(*at->second == b)) return i18n::Phrase::of("sync.err_book_twice", {i18n::Phrase::arg("path", b.path)});
  }
  std::set<std::string_view> books, off, skipped;
  for (const BookEntry& b : s.books) books.insert(b.path);
  for (const BookRef& b : s.books_off) off.insert(b.path);
  for (const std::string& p : s.skipped) skipped.insert(p);
  const std::pair<const std::set<std::string_view>*, const std::set<std::string_view>*> pairs[] = {
      {&books, &off}, {&books, &skipped}, {&off, &skipped}};
  // Matched to pairs by index, so a new pair needs its name at the same place and a higher loop
  // bound. The first overlapping pair is reported: a path in all three lists is named as shared by
  // books and off.
  const char* names[] = {"sync.lists_books_off", "sync.lists_books_skipped", "sync.lists_off_skipped"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (auto shared = first_shared(*pairs[i].first, *pairs[i].second)) {
      return i18n::Phrase::of("sync.err_book_in_two_lists",
                              {i18n::Phrase::arg("path", std::string(*shared)), i18n::Phrase::arg("lists", i18n::Phrase::of(names[i]))});
    }
  }
  return std::move(read).value();
}

// The lists are copied even when enabled is false, in which case parse_status has not compared
// them.
library::BackupMarks backup_marks(const StatusWire& status) {
  library::BackupMarks marks;
  marks.enabled = status.enabled;
  for (const BookEntry& b : status.books) {
    // An unknown state is handed on as unknown, so a word this program does not know never passes
    // for off.
    const library::CloudFlag state = b.state == BookState::on    ? library::CloudFlag::on
                                     : b.state == BookState::off ? library::CloudFlag::off
                                                                 : library::CloudFlag::unknown;
    marks.books.push_back({b.title, b.path, state, b.collaborators});
  }
  // Only the paths of the switched-off books go on; their titles are dropped, unlike those of the
  // entries above.
  for (const BookRef& b : status.books_off) marks.off.push_back(b.path);
  marks.skipped = status.skipped;
  return marks;
}

}  // namespace tessomar_desktop::cloud
