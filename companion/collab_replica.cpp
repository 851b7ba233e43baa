#include "companion/collab_replica.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "collab/replica.h"
#include "common/card_text.h"
#include "common/clock.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/strict_json.h"
#include "common/u128.h"
#include "common/utf8.h"
#include "desktop/i18n/error_text.h"
#include "project/card_trash.h"
#include "project/names.h"
#include "project/walk.h"

namespace tessomar_standin::collab {

using Json = nlohmann::ordered_json;
using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;
namespace utf8 = tessomar_common::utf8;

namespace {

constexpr auto kRelayLockLimit = std::chrono::seconds(10);
constexpr std::uint64_t kSettledNs = 2'000'000'000;

constexpr const char* kBaselineName = "baseline.json";

fs::path baseline_path(const fs::path& book) { return book / ".tessomar" / "crdt" / kBaselineName; }

bool is_fp(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool blank_text(std::string_view bytes) { return utf8::trim(bytes).empty(); }

// A card file's bytes, or none when they cannot be read as text here (a cloud placeholder, a link,
// an unreadable file, bytes that are not UTF-8).
std::optional<std::string> card_bytes(const fs::path& file) {
  if (tessomar_common::is_cloud_placeholder(file)) return std::nullopt;
  auto bytes = tessomar_common::read_bounded(file, tessomar_common::file_bound::kCard);
  if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// The relay's copy: card path to text SHA-256 (none: deleted), and what the host published.
struct Index {
  std::map<std::string, std::optional<std::string>> entries;
  // Entries whose names no card may have, as a peer wrote them: never applied, always told, and
  // written back as they were (they are the peer's, not this book's to drop).
  std::map<std::string, std::optional<std::string>> refused;
  std::optional<std::string> title;
  std::vector<std::string> unreadable;
  // Top-level fields this version does not know (a newer release's), written back as they came.
  std::vector<std::pair<std::string, Json>> unknown_fields;
};

// Whether `text` ends before a whole JSON value does: what a sync client leaves mid-write. A text
// that goes wrong before its end is damaged, not still arriving.
bool cut_short(std::string_view text) {
  try {
    [[maybe_unused]] const Json whole = Json::parse(text);
    return false;
  } catch (const Json::parse_error& e) {
    return e.byte > text.size();
  }
}

// The first key of `object` (a strict tree's, keys unescaped) that it holds twice.
std::optional<std::string> repeated_key(const tessomar_common::strict_json::Value& object) {
  std::set<std::string_view> seen;
  for (const auto& key : object.keys)
    if (!seen.insert(key).second) return std::string(key);
  return std::nullopt;
}

// The version of the index this program reads and writes.
constexpr int kIndexVersion = 1;

constexpr const char* kIndexName = "index.json";

// Reads the relay's index. None when there is no index yet; an error when the one there cannot be
// read (no plain file, far too large, not whole JSON, not an object) or is of a version or shape
// this program does not know (a newer release on a member's computer): other members' entries and
// deletions are in it, so it is never taken for an empty one. An entry whose name is no safe card
// path is kept aside (Index::refused): nothing it holds can steer a write outside the book.
// The error's phrase says why the index cannot be read.
Result<std::optional<Index>, Unexchanged> read_index(const tessomar_common::Folder& book) {
  auto text = book.read(kIndexName, tessomar_common::file_bound::kIndex);
  if (!text) {
    if (text.error().errnum() == ENOENT) return std::optional<Index>();
    const i18n::Phrase why = i18n::error_phrase(text.error());
    return Unexchanged{std::move(text).error(), why};
  }
  auto strict = tessomar_common::strict_json::parse(*text);
  if (!strict) {
    // Cut short or not text yet is a sync still writing it; nested too deep, a number JSON has no
    // place for or a lone surrogate is damage that no wait mends.
    if (!utf8::is_valid(*text) || cut_short(*text))
      return Unexchanged{Error::msg(fill("书目 {} 不完整或读不懂（{}），多半是同步还没写完", book.path() / kIndexName,
                                         strict.error().to_string()),
                                    tessomar_common::ErrorKind::invalid),
                         i18n::Phrase::of("said.index_incomplete")};
    return Unexchanged{Error::msg(fill("书目 {} 坏了（{}），不是同步还没写完", book.path() / kIndexName,
                                       strict.error().to_string()),
                                  tessomar_common::ErrorKind::invalid),
                       i18n::Phrase::of("said.index_damaged")};
  }
  if (strict->kind != tessomar_common::strict_json::Kind::object)
    return Unexchanged{
        Error::msg(fill("书目 {} 不是一个 JSON 对象", book.path() / kIndexName), tessomar_common::ErrorKind::invalid),
        i18n::Phrase::of("said.index_not_object")};
  // A key written twice (the same after unescaping) leaves which one counts to a guess.
  std::optional<std::string> twice = repeated_key(*strict);
  for (std::size_t i = 0; !twice && i < strict->keys.size(); ++i)
    if (strict->keys[i] == "entries" && strict->items[i].kind == tessomar_common::strict_json::Kind::object)
      twice = repeated_key(strict->items[i]);
  if (twice)
    return Unexchanged{Error::msg(fill("书目 {} 里「{}」出现了两次", book.path() / kIndexName, *twice),
                                  tessomar_common::ErrorKind::invalid),
                       i18n::Phrase::of("said.index_repeated_key")};
  // The strict reader has taken it as a whole object: this reading cannot fail.
  const Json j = Json::parse(*text, nullptr, false);
  const auto unknown = [&](std::string_view what) {
    return Unexchanged{Error::msg(fill("书目 {} 是别的版本或别的格式写的（{}），这一版读不了，也不改写它", book.path() / kIndexName, what),
                                  tessomar_common::ErrorKind::invalid),
                       i18n::Phrase::of("said.index_unknown_shape")};
  };
  if (j.value("v", Json()) != Json(kIndexVersion)) return unknown("版本不是 1");
  const auto entries = j.find("entries");
  const auto title = j.find("title");
  const auto unreadable = j.find("unreadable");
  if (entries == j.end() || !entries->is_object()) return unknown("entries 不是对象");
  if (title != j.end() && !title->is_string() && !title->is_null()) return unknown("title 不是文字");
  if (unreadable != j.end() && !unreadable->is_array()) return unknown("unreadable 不是列表");
  Index out;
  for (const auto& [rel, v] : entries->items()) {
    if (!v.is_null() && !(v.is_string() && is_fp(v.get<std::string>()))) return unknown("有一项不是文字的指纹");
    const std::optional<std::string> fp = v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
    (safe_card_path(rel) ? out.entries : out.refused)[rel] = fp;
  }
  if (title != j.end() && title->is_string()) out.title = title->get<std::string>();
  for (const auto& [key, value] : j.items())
    if (key != "v" && key != "entries" && key != "title" && key != "unreadable") out.unknown_fields.emplace_back(key, value);
  if (unreadable != j.end())
    for (const auto& v : *unreadable) {
      if (!v.is_string()) return unknown("unreadable 里有一项不是文字");
      if (safe_card_path(v.get<std::string>())) out.unreadable.push_back(v.get<std::string>());
    }
  return std::optional<Index>(std::move(out));
}

Status write_index(const tessomar_common::Folder& book, const Index& index) {
  Json entries = Json::object();
  for (const auto& entry : {&index.entries, &index.refused})
    for (const auto& [rel, fp] : *entry) entries[rel] = fp ? Json(*fp) : Json(nullptr);
  Json j = {{"v", kIndexVersion},
            {"title", index.title ? Json(*index.title) : Json(nullptr)},
            {"entries", std::move(entries)},
            {"unreadable", index.unreadable}};
  for (const auto& [key, value] : index.unknown_fields) j[key] = value;
  return book.write(kIndexName, j.dump());
}

// The relay's text `fp` when it can land in a card; otherwise none, with `why` saying why. A pipe, a
// link or a file claiming more than a card can hold (a sparse one too) is refused unread.
std::optional<std::string> relay_text(const tessomar_common::Folder& blobs, const std::string& fp, i18n::Phrase& why) {
  auto bytes = blobs.read(fp, tessomar_common::file_bound::kCard);
  if (!bytes) {
    const tessomar_common::ErrorKind kind = bytes.error().kind();
    if (kind == tessomar_common::ErrorKind::not_regular) why = i18n::Phrase::of("said.relay_text_pipe");
    else if (kind == tessomar_common::ErrorKind::too_large) why = i18n::Phrase::of("said.relay_text_huge");
    else if (bytes.error().errnum() == ENOENT) why = i18n::Phrase::of("said.relay_text_missing");
    else why = i18n::Phrase::of("said.relay_text_unreadable", {i18n::Phrase::arg("e", i18n::error_phrase(bytes.error()))});
    return std::nullopt;
  }
  if (tessomar_common::sha256_hex(*bytes) != fp) why = i18n::Phrase::of("said.relay_text_mismatch");
  else if (!utf8::is_valid(*bytes)) why = i18n::Phrase::of("said.relay_text_not_utf8");
  else if (!tessomar_common::card_text::fits_a_card(*bytes)) why = i18n::Phrase::of("said.relay_text_not_card");
  else return std::move(*bytes);
  return std::nullopt;
}

bool has_fp(const tessomar_common::Folder& dir, const std::string& name, const std::string& fp) {
  auto now = dir.read(name, tessomar_common::file_bound::kCard);
  return now && tessomar_common::sha256_hex(*now) == fp;
}

// Moves a card the room deleted into the book's card trash, while it still holds the recorded text.
bool trash_card(const fs::path& book, const std::string& rel, const std::string& fp) {
  auto top = tessomar_common::Folder::open(book);
  std::string held_name;
  auto holder = top ? top->holding(rel, false, held_name) : std::move(top);
  if (!holder || !has_fp(*holder, held_name, fp)) return false;
  auto trash = tessomar_project::restore::trash_folder(book, tessomar_project::restore::kTrash, true);
  if (!trash) return false;
  const std::string name = fs::path(rel).filename().string();
  auto ms = tessomar_common::now_ms();
  for (int tries = 0; tries < 100; ++tries, ++ms) {
    const std::string entry = tessomar_common::u128_text(ms) + "-" + name;
    Status moved = holder->move(held_name, *trash, entry);
    if (moved) {
      tessomar_project::restore::record_former_place(book, entry, rel);
      return true;
    }
    if (moved.error().errnum() != EEXIST) return false;
  }
  return false;
}

// What became of a write into the book: done, not done because the card was written again since
// it was recorded (the next exchange meets it), or failed.
enum class Wrote { done, moved_on, failed };

// Writes the relay's text of a card into the book over exactly the recorded text (or where the book
// has no such card).
Wrote write_card(const fs::path& book, const std::string& rel, const std::string& bytes,
                 const std::optional<std::string>& recorded) {
  // Through the folders as they are opened from the book's root: a folder swapped for a link at any
  // moment fails the write rather than carry the card out of the book.
  auto top = tessomar_common::Folder::open(book);
  if (!top) return Wrote::failed;
  if (!recorded) {
    Status made = top->create_new(rel, bytes);
    if (made) return Wrote::done;
    return made.error().errnum() == EEXIST ? Wrote::moved_on : Wrote::failed;
  }
  auto replaced = top->replace_if(rel, bytes, [&](const tessomar_common::Folder& dir, const std::string& name) {
    return has_fp(dir, name, *recorded);
  });
  if (!replaced) return Wrote::failed;
  return *replaced ? Wrote::done : Wrote::moved_on;
}

// Whether the card `rel` is gone from the book, looked at again part by part without following a
// link: only a part that is not there makes it gone; a part that is a link or no folder (or cannot
// be looked at) leaves it in doubt, and a card still there is not gone.
bool surely_gone(const fs::path& book, const std::string& rel) {
  fs::path at = book;
  for (const auto& part : fs::path(rel)) {
    at /= part;
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0) return errno == ENOENT;
    if (at != book / rel && !S_ISDIR(st.st_mode)) return false;
  }
  return false;
}

}  // namespace

bool safe_card_path(std::string_view rel) {
  if (rel.empty() || rel.size() > 4096 || !utf8::is_valid(rel)) return false;
  for (unsigned char c : rel)
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
  std::string_view last;
  std::string_view rest = rel;
  for (;;) {
    auto at = rest.find('/');
    std::string_view part = rest.substr(0, at);
    if (part.empty() || part.front() == '.') return false;
    last = part;
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  return tessomar_project::model::is_card_file(last);
}

Result<Baseline> read_baseline(const fs::path& book) {
  Baseline out;
  auto folder = tessomar_collab::Replica::folder_of(book);
  if (!folder) return std::move(folder).error().wrap(fill("读删除基线失败：{}", baseline_path(book)));
  auto text = folder->read(kBaselineName, tessomar_common::file_bound::kIndex);
  if (!text) {
    if (text.error().errnum() == ENOENT) return out;
    return std::move(text).error().wrap(fill("读删除基线失败：{}", baseline_path(book)));
  }
  // Nesting past the strict reader's bound marks the record damaged, not accepted.
  std::optional<Json> read = tessomar_common::strict_json::parse_record<Json>(*text);
  if (!read) return Error::msg(fill("删除基线的格式不对：{}", baseline_path(book)));
  Json& j = *read;
  if (!j.is_object() || !j.contains("recorded") || !j["recorded"].is_object())
    return Error::msg(fill("删除基线的格式不对：{}", baseline_path(book)));
  if (j.contains("synced_at_ms") && j["synced_at_ms"].is_number_integer()) out.synced_at_ms = j["synced_at_ms"].get<std::int64_t>();
  for (const auto& [rel, v] : j["recorded"].items()) {
    if (!v.is_object() || !v.contains("fp") || !v["fp"].is_string()) continue;
    Baseline::Item& item = out.recorded[rel];
    item.fp = v["fp"].get<std::string>();
    item.blank = v.value("blank", false);
    if (v.contains("size") && v["size"].is_number_unsigned() && v.contains("mtime") && v["mtime"].is_number_unsigned()) {
      item.size = v["size"].get<std::uint64_t>();
      item.mtime = v["mtime"].get<std::uint64_t>();
    }
  }
  if (j.contains("shared") && j["shared"].is_object())
    for (const auto& [rel, v] : j["shared"].items())
      out.shared[rel] = v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
  return out;
}

Status write_baseline(const fs::path& book, const Baseline& b) {
  Json recorded = Json::object();
  for (const auto& [rel, item] : b.recorded) {
    recorded[rel] = {{"fp", item.fp}, {"blank", item.blank}};
    if (item.size && item.mtime) {
      recorded[rel]["size"] = *item.size;
      recorded[rel]["mtime"] = *item.mtime;
    }
  }
  Json shared = Json::object();
  for (const auto& [rel, fp] : b.shared) shared[rel] = fp ? Json(*fp) : Json(nullptr);
  Json j = {{"v", 1},
            {"synced_at_ms", b.synced_at_ms ? Json(*b.synced_at_ms) : Json(nullptr)},
            {"recorded", std::move(recorded)},
            {"shared", std::move(shared)}};
  auto folder = tessomar_collab::Replica::folder_of(book);
  if (!folder) return std::move(folder).error();
  return folder->write(kBaselineName, j.dump());
}

Result<SyncReport> record(const fs::path& book, Baseline& b, bool allow_empty) {
  struct stat st{};
  if (::stat((book / ".tessomar" / "project.yaml").c_str(), &st) != 0)
    return Error::msg(fill("项目不在了，这一次不记录：{}", book));
  SyncReport report;
  std::set<std::string> seen;
  // A modification time this close to now may be shared by a later write of the same size.
  const std::uint64_t settled_before = tessomar_common::now_ms() * 1'000'000 - kSettledNs;
  for (const auto& node : tessomar_project::walk::walk(book)) {
    if (node.is_dir) continue;
    seen.insert(node.rel);
    auto old = b.recorded.find(node.rel);
    if (old != b.recorded.end() && old->second.size && old->second.size == node.bytes && old->second.mtime == node.mtime)
      continue;
    auto bytes = card_bytes(book / node.rel);
    if (!bytes) {
      report.unknown.push_back(node.rel);
      continue;
    }
    const bool blank = blank_text(*bytes);
    if (blank && !allow_empty && old != b.recorded.end() && !old->second.blank) {
      report.emptied.push_back(node.rel);
      continue;
    }
    Baseline::Item item{tessomar_common::sha256_hex(*bytes), blank, {}, {}};
    if (node.bytes == bytes->size() && node.mtime && *node.mtime < settled_before) {
      item.size = node.bytes;
      item.mtime = node.mtime;
    }
    b.recorded[node.rel] = std::move(item);
  }
  for (auto it = b.recorded.begin(); it != b.recorded.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    // A deletion goes to every member: the walk's word is not enough. A folder another program
    // swaps for a link for a moment hides its cards from the walk, and a card the walk missed is
    // there when looked at again.
    if (!surely_gone(book, it->first)) {
      report.unknown.push_back(it->first);
      ++it;
      continue;
    }
    report.trashed.push_back(it->first);
    it = b.recorded.erase(it);
  }
  b.synced_at_ms = static_cast<std::int64_t>(tessomar_common::now_ms());
  return report;
}

Result<Exchange, Unexchanged> exchange(const fs::path& book, Baseline& b, const tessomar_common::Folder& relay_room,
                                       const std::optional<HostFacts>& host, std::string_view who) {
  auto relay_book = relay_room.make_below("book");
  auto made_blobs = relay_book ? relay_book->make_below("blobs") : Result<tessomar_common::Folder>(relay_book.error());
  if (!made_blobs)
    return Unexchanged{
        std::move(made_blobs).error().wrap(
            fill("中继上这本书的文件夹建不了，或者不是文件夹（可能被换成了链接），砚舟不往里读写：{}", relay_room.path() / "book")),
        i18n::Phrase::of("said.relay_book_unusable")};
  const tessomar_common::Folder& blobs = *made_blobs;
  auto lock = relay_room.lock("lock", kRelayLockLimit);
  if (!lock) {
    const i18n::Phrase why = i18n::error_phrase(lock.error());
    return Unexchanged{std::move(lock).error().wrap(fill("拿不到中继上的房间锁：{}", relay_room.path())),
                       i18n::Phrase::of("said.relay_lock_failed", {i18n::Phrase::arg("e", why)})};
  }

  Exchange out;
  auto read = read_index(*relay_book);
  if (!read) {
    Unexchanged why = std::move(read).error();
    return Unexchanged{std::move(why.error).wrap("中继上这本书的书目读不了，这一轮什么都没有交换，过一会儿再试"),
                       i18n::Phrase::of("said.relay_index_unreadable", {i18n::Phrase::arg("why", std::move(why.said))})};
  }
  out.relay_had_book = read->has_value();
  Index index = read->value_or(Index{});
  bool index_changed = false;

  // What a peer named with no card's name is told every exchange while it is there.
  for (const auto& [rel, _] : index.refused) {
    out.not_applied.push_back(rel);
    out.why_not[rel] = i18n::Phrase::of("said.relay_name_refused");
  }
  std::set<std::string> keys;
  for (const auto& [rel, _] : b.recorded) keys.insert(rel);
  for (const auto& [rel, _] : b.shared) keys.insert(rel);
  for (const auto& [rel, _] : index.entries) keys.insert(rel);

  auto push = [&](const std::string& rel, const std::optional<std::string>& local) {
    if (local) {
      auto bytes = tessomar_common::read_bounded(book / rel, tessomar_common::file_bound::kCard);
      // The card changed again since it was recorded: it goes with the next exchange.
      if (!bytes || tessomar_common::sha256_hex(*bytes) != *local) return;
      if (!blobs.has(*local) && !blobs.write(*local, *bytes)) return;
    }
    index.entries[rel] = local;
    b.shared[rel] = local;
    index_changed = true;
  };
  auto not_taken = [&](const std::string& rel, i18n::Phrase why) {
    out.not_applied.push_back(rel);
    out.why_not[rel] = std::move(why);
  };
  auto take = [&](const std::string& rel, const std::optional<std::string>& local, const std::optional<std::string>& remote) {
    if (!remote) {
      if (local && !trash_card(book, rel, *local)) return not_taken(rel, i18n::Phrase::of("said.room_trash_failed"));
      if (local) ++out.written;
      b.recorded.erase(rel);
      b.shared[rel] = remote;
      return;
    }
    // A peer's text lands in a card only when it is one a card may hold.
    i18n::Phrase why;
    const std::optional<std::string> bytes = relay_text(blobs, *remote, why);
    if (!bytes) return not_taken(rel, why);
    const Wrote wrote = write_card(book, rel, *bytes, local);
    if (wrote == Wrote::moved_on) return;
    if (wrote == Wrote::failed) return not_taken(rel, i18n::Phrase::of("said.room_text_unwritten"));
    b.recorded[rel] = {*remote, blank_text(*bytes), {}, {}};
    ++out.written;
    b.shared[rel] = remote;
  };
  // A path the book, the record or the room already uses.
  auto taken = [&](const std::string& rel) {
    return index.entries.contains(rel) || b.recorded.contains(rel) || b.shared.contains(rel) ||
           tessomar_common::exists_nofollow(book / rel);
  };
  // Both sides changed the text since they agreed. The room's text was there first and stays in
  // the card; this book's text becomes a card of its own beside it before the card is replaced, so
  // no step can lose either, and the room receives that card like any new one.
  auto keep_both = [&](const std::string& rel, const std::string& local, const std::string& remote) {
    auto mine = tessomar_common::read_bounded(book / rel, tessomar_common::file_bound::kCard);
    // Written again since it was recorded: the next exchange meets the newer text.
    if (!mine || tessomar_common::sha256_hex(*mine) != local) return;
    i18n::Phrase why;
    const std::optional<std::string> theirs = relay_text(blobs, remote, why);
    if (!theirs) return not_taken(rel, why);
    std::optional<std::string> copy = copy_path(rel, who, taken);
    auto top = tessomar_common::Folder::open(book);
    if (!copy || !top || !top->create_new(*copy, *mine)) return not_taken(rel, i18n::Phrase::of("said.room_copy_failed"));
    const Wrote wrote = write_card(book, rel, *theirs, local);
    if (wrote != Wrote::done) {
      // The card holds newer words than the copy: the copy goes, the card stays as it is.
      (void)top->remove(*copy);
      if (wrote == Wrote::failed) not_taken(rel, i18n::Phrase::of("said.room_text_unwritten"));
      return;
    }
    b.recorded[rel] = {remote, blank_text(*theirs), {}, {}};
    b.shared[rel] = remote;
    b.recorded[*copy] = {local, blank_text(*mine), {}, {}};
    push(*copy, local);
    out.kept_both.push_back({rel, *copy});
  };

  for (const std::string& rel : keys) {
    std::optional<std::string> local;
    if (auto it = b.recorded.find(rel); it != b.recorded.end()) local = it->second.fp;
    auto in_index = index.entries.find(rel);
    if (in_index == index.entries.end()) {
      if (local) push(rel, local);
      continue;
    }
    const std::optional<std::string> remote = in_index->second;
    if (local == remote) {
      b.shared[rel] = remote;
      continue;
    }
    auto agreed = b.shared.find(rel);
    const bool known = agreed != b.shared.end();
    if ((known && local == agreed->second) || (!known && !local)) {
      take(rel, local, remote);
    } else if (known && remote == agreed->second) {
      push(rel, local);
    } else if (!local) {
      // Deleted here, changed in the room: the changed text comes back rather than being lost.
      take(rel, local, remote);
    } else if (!remote) {
      // Changed here, deleted in the room: the changed text goes back to the room.
      push(rel, local);
    } else {
      keep_both(rel, *local, *remote);
    }
  }
  if (host && (index.title != host->title || index.unreadable != host->unreadable)) {
    index.title = host->title;
    index.unreadable = host->unreadable;
    index_changed = true;
  }
  out.unreadable = index.unreadable;
  if (index_changed || (host && !out.relay_had_book)) {
    if (Status s = write_index(*relay_book, index); !s) {
      const i18n::Phrase why = i18n::error_phrase(s.error());
      return Unexchanged{std::move(s).error().wrap(fill("写中继上的书失败：{}", relay_book->path() / kIndexName)),
                         i18n::Phrase::of("said.relay_index_unwritten", {i18n::Phrase::arg("e", why)})};
    }
  }
  return out;
}

std::map<std::string, i18n::Phrase> untold(const Exchange& ex, std::map<std::string, i18n::Phrase>& told) {
  std::map<std::string, i18n::Phrase> now, news;
  for (const std::string& rel : ex.not_applied) {
    const auto reason = ex.why_not.find(rel);
    const i18n::Phrase why = reason == ex.why_not.end() ? i18n::Phrase() : reason->second;
    now[rel] = why;
    if (const auto before = told.find(rel); before == told.end() || before->second != why) news[rel] = why;
  }
  told = std::move(now);
  return news;
}

std::optional<std::string> copy_path(std::string_view rel, std::string_view who,
                                     const std::function<bool(const std::string&)>& taken) {
  const fs::path path{std::string(rel)};
  const std::string name = path.filename().string();
  const std::string ext = tessomar_project::raw_ext(name, false);
  const std::string stem = tessomar_project::model::strip_card_ext(name);
  const std::string clean_who = utf8::trim(who).empty() ? std::string() : tessomar_project::safe_file_name(who);
  const std::string wanted = clean_who.empty() ? fill("{}（另一份）", stem) : fill("{}（{}的版本）", stem, clean_who);
  // Room for the extension and a number within the name's budget.
  const std::string base = tessomar_project::format::sanitize_within(wanted, 180);
  const std::string folder = path.has_parent_path() ? path.parent_path().string() + "/" : std::string();
  for (int n = 1; n <= 100; ++n) {
    std::string candidate = folder + base + (n > 1 ? fill("-{}", n) : std::string()) + (ext.empty() ? "" : "." + ext);
    if (safe_card_path(candidate) && !taken(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> relay_title(const tessomar_common::Folder& relay_room) {
  auto relay_book = relay_room.open_below("book");
  if (!relay_book) return std::nullopt;
  auto index = read_index(*relay_book);
  if (!index || !*index) return std::nullopt;
  return (*index)->title;
}

bool relay_has_book(const tessomar_common::Folder& relay_room) {
  auto relay_book = relay_room.open_below("book");
  return relay_book && relay_book->has(kIndexName);
}

}  // namespace tessomar_standin::collab
