#include "companion/collab_session.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "collab/replica.h"
#include "common/strict_json.h"
#include "common/clock.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "companion/auth_commands.h"
#include "companion/cli.h"
#include "companion/collab_link.h"
#include "companion/collab_replica.h"
#include "companion/collab_room.h"
#include "desktop/i18n/error_text.h"
#include "project/setup.h"
#include "room/pointer.h"

namespace tessomar_standin::collab {

using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::LockHandle;
using tessomar_room::Member;
using tessomar_room::PendingInvite;
namespace base64url = tessomar_room::base64url;
namespace utf8 = tessomar_common::utf8;

namespace {

constexpr auto kTick = std::chrono::milliseconds(250);
constexpr auto kReplicaLockLimit = std::chrono::seconds(10);
constexpr std::size_t kNameChars = 64;
constexpr std::size_t kTitleChars = 200;

struct Stop {
  std::string code;
  std::string message;
};

// Nobody reads the lines any more: the session has no one to serve.
void emit(const Json& line) {
  print_json(line);
  if (!std::cout.good()) std::exit(0);
}

int stopped(const Stop& s) {
  emit({{"event", "phase"},
        {"phase", "stopped"},
        {"note", s.message},
        {"error", {{"code", s.code}, {"message", s.message}}}});
  std::cerr << s.message << '\n' << std::flush;
  return kExitFailed;
}

// The process that started the session. A session whose starter is gone (the application ended
// without stopping it) ends too, so it never keeps the book's session lock from the next start.
pid_t g_starter = 0;

void pause() {
  std::this_thread::sleep_for(kTick);
  if (::getppid() != g_starter) std::exit(0);
}

using tessomar_common::Folder;

// The folder `sub` of the room's folder on the relay ("" for the room's folder itself), opened
// without following a link; none when it is not there or is no folder.
std::optional<Folder> relay_sub(const Folder& room, std::string_view sub) {
  auto folder = room.open_below(sub);
  if (!folder) return std::nullopt;
  return std::move(*folder);
}

// A record a peer put on the relay: none when it is absent, no plain file, larger than a record
// can be, or no JSON.
std::optional<Json> read_record(const Folder& room, std::string_view sub, std::string_view name) {
  auto folder = relay_sub(room, sub);
  if (!folder) return std::nullopt;
  auto text = folder->read(name, tessomar_common::file_bound::kRecord);
  if (!text) return std::nullopt;
  return tessomar_common::strict_json::parse_record<Json>(*text);
}

// Writes a record to the relay, making the folder `sub` when it is missing.
Status write_record(const Folder& room, std::string_view sub, std::string_view name, const Json& j) {
  auto folder = room.make_below(sub);
  if (!folder) return std::move(folder).error();
  return folder->write(name, j.dump());
}

void remove_record(const Folder& room, std::string_view sub, std::string_view name) {
  if (auto folder = relay_sub(room, sub)) (void)folder->remove(name);
}

bool has_record(const Folder& room, std::string_view sub, std::string_view name) {
  auto folder = relay_sub(room, sub);
  return folder && folder->has(name);
}

std::string text_of(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A display name or title that came from a peer: no control characters, trimmed, at most `limit`
// characters.
std::string clean_name(std::string_view name, std::size_t limit = kNameChars) {
  if (!utf8::is_valid(name)) return "?";
  std::string out;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  out = std::string(utf8::take_chars(utf8::trim(out), limit));
  return out.empty() ? "?" : out;
}

std::optional<std::array<std::uint8_t, 32>> public_from(const std::string& text) {
  SecretBytes bytes;
  if (!base64url::decode(text, bytes) || bytes.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 32> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

Json member_json(const Member& m) {
  return {{"id", m.id.text()},
          {"public", base64url::encode(std::string_view(reinterpret_cast<const char*>(m.public_key.data()), 32))},
          {"name", m.name},
          {"role", m.role == tessomar_room::Role::owner ? "owner" : "coauthor"},
          {"joined_at_ms", static_cast<std::uint64_t>(m.joined_at_ms)}};
}

// Presence on the relay: an online session holds the lock of `presence/<member id>.lock`, which the
// system lets go when the session ends in any way, so a crashed member never stays "online".
class Presence {
 public:
  bool held() const { return held_.has_value(); }
  void hold(const Folder& room, const MemberId& me) {
    auto folder = room.make_below("presence");
    if (!folder) return;
    // Another session's look at this member holds the lock only for a moment: the next round
    // tries again.
    if (auto lock = folder->lock(me.text() + ".lock", std::chrono::nanoseconds(0))) held_.emplace(std::move(*lock));
  }
  static bool online(const Folder& room, const MemberId& who) {
    auto folder = relay_sub(room, "presence");
    return folder && folder->held_elsewhere(who.text() + ".lock");
  }
  static std::set<MemberId> others(const Folder& room, const MemberId& me) {
    std::set<MemberId> out;
    auto folder = relay_sub(room, "presence");
    auto names = folder ? folder->names() : tessomar_common::Result<std::vector<std::string>>(std::vector<std::string>());
    if (!names) return out;
    for (const std::string& name : *names) {
      if (!name.ends_with(".lock")) continue;
      auto id = MemberId::parse(name.substr(0, name.size() - 5));
      if (id && *id != me && folder->held_elsewhere(name)) out.insert(*id);
    }
    return out;
  }

 private:
  std::optional<LockHandle> held_;
};

class Live {
 public:
  Live(fs::path book, Identity me, RoomId room, fs::path relay)
      : book_(std::move(book)), me_(std::move(me)), room_(room), relay_(std::move(relay)) {}

  const fs::path& book() const { return book_; }
  const Identity& me() const { return me_; }
  const RoomId& room() const { return room_; }

  // The note goes as a phrase, for a window in either language, and as Chinese words: `words` when
  // given (the whole chain of a failure, for the log), else the phrase's.
  void phase(const std::string& word, const i18n::Phrase& note = {}, std::string words = {}) {
    if (word == phase_ && note == note_) return;
    phase_ = word;
    note_ = note;
    // Out of the room nobody is known to be present; they are told again once back.
    if (word != "online" && word != "catching_up") {
      online_.clear();
      named_.clear();
    }
    Json line{{"event", "phase"}, {"phase", word}, {"note", words.empty() ? note.text() : std::move(words)}};
    if (!note.key.empty()) line["said"] = phrase_json(note);
    emit(line);
  }

  // The room's folder on the relay, or none (and "offline", saying why) while it cannot be used.
  std::optional<Folder> reach() {
    auto room = relay_room(relay_, room_);
    if (!room) {
      phase("offline", i18n::Phrase::of("said.relay_unreachable", {i18n::Phrase::arg("relay", relay_.string()),
                                                                   i18n::Phrase::arg("e", i18n::error_phrase(room.error()))}),
            fill("中继暂时连不上：{}", room.error().to_string()));
      return std::nullopt;
    }
    if (present_ && !presence_.held()) presence_.hold(*room, me_.id);
    return std::move(*room);
  }
  // From now on this member shows itself present in the room.
  void be_present() { present_ = true; }

  // Tells who came and went among the room's members (`names`): someone still waiting to be
  // admitted is nobody the room knows yet.
  void presence(const Folder& room, const std::map<MemberId, std::string>& names) {
    std::set<MemberId> now;
    for (const MemberId& id : Presence::others(room, me_.id))
      if (names.contains(id)) now.insert(id);
    for (const MemberId& id : now) {
      if (online_.contains(id)) continue;
      if (!named_.contains(id)) {
        emit({{"event", "presence_name"}, {"member", id.text()}, {"name", names.at(id)}});
        named_.insert(id);
      }
      emit({{"event", "presence"}, {"member", id.text()}, {"online", true}});
    }
    for (const MemberId& id : online_)
      if (!now.contains(id)) emit({{"event", "presence"}, {"member", id.text()}, {"online", false}});
    online_ = now;
  }

  // Records the book and exchanges it with the relay; the replica lock must be held.
  tessomar_common::Result<Exchange, Unexchanged> round(const Folder& room, bool host) {
    auto baseline = read_baseline(book_);
    Baseline b = baseline ? std::move(*baseline) : Baseline{};
    auto report = record(book_, b, false);
    if (!report) {
      const i18n::Phrase why = i18n::error_phrase(report.error());
      return Unexchanged{std::move(report).error(),
                         i18n::Phrase::of("said.room_book_unrecorded", {i18n::Phrase::arg("e", why)})};
    }
    std::optional<HostFacts> facts;
    if (host) {
      auto meta = tessomar_project::read_meta(book_);
      facts = HostFacts{meta ? meta->title : std::string(), report->unknown};
    }
    auto ex = exchange(book_, b, room, facts, me_.name);
    if (!ex) return ex;
    // A baseline that cannot be written is recorded again from the disk next time.
    (void)write_baseline(book_, b);
    return ex;
  }

  // One round of a live session: what it brought is told, and the session is online after it (or
  // offline, saying why). Whether it went through.
  bool step(const Folder& room, bool host) {
    auto ex = round(room, host);
    if (!ex) {
      phase("offline", ex.error().said, ex.error().error.to_string());
      return false;
    }
    tell(*ex);
    phase("online");
    return true;
  }

  // What an exchange did to the book. The cards both sides changed come last: they are what the
  // author must hear of. A card the book could not take is told with its reason once, and again
  // only when the reason changes or after it was taken; every change of the cards that wait sends
  // all of them with their reasons, none when none waits any more.
  void tell(const Exchange& ex) {
    if (ex.written > 0) emit({{"event", "applied"}});
    Json cards = Json::array(), why = Json::object();
    const auto before = not_applied_;
    for (const auto& [rel, reason] : untold(ex, not_applied_)) {
      cards.push_back(rel);
      why[rel] = reason.text();
    }
    if (!cards.empty() || before != not_applied_) {
      Json waiting = Json::object();
      for (const auto& [rel, reason] : not_applied_) waiting[rel] = phrase_json(reason);
      emit({{"event", "not_applied"}, {"cards", std::move(cards)}, {"why", std::move(why)}, {"waiting", std::move(waiting)}});
    }
    if (!ex.kept_both.empty()) {
      Json cards = Json::array();
      for (const Exchange::KeptBoth& k : ex.kept_both) cards.push_back({{"card", k.card}, {"copy", k.copy}});
      emit({{"event", "kept_both"}, {"cards", std::move(cards)}});
    }
  }

 private:
  fs::path book_;
  Identity me_;
  RoomId room_;
  fs::path relay_;
  Presence presence_;
  bool present_ = false;
  std::string phase_;
  i18n::Phrase note_;
  std::set<MemberId> online_;
  std::set<MemberId> named_;
  std::map<std::string, i18n::Phrase> not_applied_;  // card -> the reason last told
};

tessomar_common::Result<LockHandle> lock_replica(const fs::path& book, std::chrono::nanoseconds limit) {
  auto folder = tessomar_collab::Replica::folder_of(book);
  if (!folder) return std::move(folder).error();
  return folder->lock("lock", limit);
}

std::optional<Stop> session_lock(const fs::path& book, std::optional<LockHandle>& held) {
  auto folder = tessomar_collab::Replica::folder_of(book);
  auto lock = folder ? folder->lock("session.lock", std::chrono::nanoseconds(0))
                     : tessomar_common::Result<LockHandle>(folder.error());
  if (!lock && lock.error().kind() != tessomar_common::ErrorKind::would_block)
    return Stop{"collab.locked", lock.error().to_string()};
  if (!lock)
    return Stop{"collab.session_active", "这本书已经有一场协作在跑（另一个窗口或另一个砚舟进程）。"};
  held.emplace(std::move(*lock));
  return std::nullopt;
}

// The room a book points at, loaded.
std::variant<Room, Stop> book_room(const fs::path& book) {
  auto pointer = tessomar_room::RoomPointer::read(book);
  if (!pointer) return Stop{"collab.room_unreadable", pointer.error().to_string()};
  if (!*pointer) return Stop{"collab.not_enabled", "这本书还没有开启协作。"};
  auto room = Room::load(**pointer);
  if (!room) return Stop{"collab.room_unreadable", room.error().to_string()};
  if (!*room) return Stop{"collab.room_unreadable", fill("本机没有这个房间的房间文件：{}", (*pointer)->text())};
  return std::move(**room);
}

// Refuses a join request, telling the member why.
void refuse(const Folder& room, const MemberId& member, const std::string& why) {
  (void)write_record(room, "refused", member.text() + ".json", {{"code", "collab.invite_refused"}, {"message", why}});
}

// Takes in the join requests on the relay: a member is admitted when its id belongs to its public
// key, the invite it names is still pending, and its proof shows it opened that invite's sealed
// key. Whether the room changed.
bool admit(Room& room, const Folder& relay_room) {
  bool changed = false;
  auto requests = relay_sub(relay_room, "requests");
  auto names = requests ? requests->names() : tessomar_common::Result<std::vector<std::string>>(std::vector<std::string>());
  if (!names) return false;
  for (const std::string& name : *names) {
    std::optional<Json> j = read_record(*requests, "", name);
    (void)requests->remove(name);
    if (!name.ends_with(".json")) continue;
    auto member = MemberId::parse(name.substr(0, name.size() - 5));
    if (!member || !j || !j->is_object()) continue;
    auto pub = public_from(text_of(*j, "public"));
    auto invite_id = InviteId::parse(text_of(*j, "invite"));
    if (!pub || tessomar_room::member_id_for(*pub) != *member || !invite_id) {
      refuse(relay_room, *member, "加入请求的格式不对，或成员 id 与公钥对不上。");
      continue;
    }
    const auto& evicted = room.evicted;
    if (std::find(evicted.begin(), evicted.end(), *member) != evicted.end()) {
      refuse(relay_room, *member, "你已被移出这个房间。");
      continue;
    }
    auto invite = std::find_if(room.invites.begin(), room.invites.end(), [&](const PendingInvite& i) { return i.id == *invite_id; });
    const bool known = member_of(room, *member) != nullptr;
    if (!known) {
      const auto& revoked = room.revoked;
      if (invite == room.invites.end() || std::find(revoked.begin(), revoked.end(), *invite_id) != revoked.end()) {
        refuse(relay_room, *member, "这条邀请已经用过、撤销了，或不是这个房间的。");
        continue;
      }
      if (invite->expires_at_ms && *invite->expires_at_ms < tessomar_common::now_ms()) {
        refuse(relay_room, *member, "这条邀请已经过期。");
        continue;
      }
      const SymKey* key = room.key_at(invite->epoch);
      const std::string proof = text_of(*j, "proof");
      const std::string want = key ? admission_proof(*key, *member, *invite_id) : std::string();
      if (!key || proof.size() != want.size() || CRYPTO_memcmp(proof.data(), want.data(), want.size()) != 0) {
        refuse(relay_room, *member, "加入请求没能证明持有这条邀请。");
        continue;
      }
      if (room.members.size() >= tessomar_room::kMaxMembers) {
        refuse(relay_room, *member, "这个房间的成员已满。");
        continue;
      }
      Member m;
      m.id = *member;
      m.public_key = *pub;
      m.name = clean_name(text_of(*j, "name"));
      m.role = tessomar_room::Role::coauthor;
      m.joined_at_ms = tessomar_common::now_ms();
      room.members.push_back(std::move(m));
      if (invite->one_time) {
        room.revoked.push_back(invite->id);
        room.invites.erase(invite);
        remove_record(relay_room, "invites", invite_id->text() + ".json");
      }
      changed = true;
    }
    Json members = Json::array();
    for (const Member& m : room.members) members.push_back(member_json(m));
    (void)write_record(relay_room, "admitted", member->text() + ".json",
                       {{"room", room.id.text()},
                        {"created_at_ms", static_cast<std::uint64_t>(room.created_at_ms)},
                        {"epoch", room.epoch()},
                        {"members", std::move(members)}});
  }
  return changed;
}

// What every member reads from the relay: the names of the room's members and who was removed.
void publish_members(const Room& room, const Folder& relay_room) {
  Json names = Json::array();
  for (const Member& m : room.members)
    if (!m.removed_at_ms) names.push_back({{"id", m.id.text()}, {"name", m.name}});
  auto old = read_record(relay_room, "", "members.json");
  if (!old || *old != names) (void)write_record(relay_room, "", "members.json", names);
  for (const MemberId& id : room.evicted) {
    if (has_record(relay_room, "evicted", id.text())) continue;
    if (auto evicted = relay_room.make_below("evicted")) (void)evicted->write(id.text(), "");
  }
}

std::map<MemberId, std::string> names_on_relay(const Folder& relay_room) {
  std::map<MemberId, std::string> out;
  auto j = read_record(relay_room, "", "members.json");
  if (!j || !j->is_array()) return out;
  for (const auto& m : *j) {
    if (!m.is_object()) continue;
    auto id = MemberId::parse(text_of(m, "id"));
    if (id) out[*id] = clean_name(text_of(m, "name"));
  }
  return out;
}

std::map<MemberId, std::string> names_in(const Room& room) {
  std::map<MemberId, std::string> out;
  for (const Member& m : room.members) out[m.id] = m.name;
  return out;
}

// The room file of an admitted member: the room's facts from the host's admission and the key the
// member opened from the invite.
std::variant<Room, Stop> admitted_room(const Json& j, const RoomId& id, const std::string& relay, SymKey key) {
  const Stop bad{"collab.room_unreadable", "房主发来的房间信息读不懂。"};
  if (!j.is_object() || text_of(j, "room") != id.text() || !j.contains("created_at_ms") ||
      !j["created_at_ms"].is_number_unsigned() || !j.contains("epoch") || !j["epoch"].is_number_unsigned() ||
      !j.contains("members") || !j["members"].is_array())
    return bad;
  Room room;
  room.id = id;
  room.v = 1;
  room.created_at_ms = j["created_at_ms"].get<std::uint64_t>();
  room.relay = relay;
  room.keys.emplace_back(j["epoch"].get<std::uint32_t>(), std::move(key));
  for (const auto& m : j["members"]) {
    if (!m.is_object()) return bad;
    auto mid = MemberId::parse(text_of(m, "id"));
    auto pub = public_from(text_of(m, "public"));
    if (!mid || !pub || tessomar_room::member_id_for(*pub) != *mid) return bad;
    Member member;
    member.id = *mid;
    member.public_key = *pub;
    member.name = clean_name(text_of(m, "name"));
    member.role = text_of(m, "role") == "owner" ? tessomar_room::Role::owner : tessomar_room::Role::coauthor;
    member.joined_at_ms = m.value("joined_at_ms", std::uint64_t{0});
    room.members.push_back(std::move(member));
  }
  return room;
}

// What the first join learns from the relay's invite before asking to be admitted.
struct OpenedInvite {
  SymKey key;
  MemberId owner;
};
std::variant<OpenedInvite, Stop> open_invite(const Folder& relay_room, const InviteLink& link) {
  auto j = read_record(relay_room, "invites", link.invite.text() + ".json");
  if (!j || !j->is_object())
    return Stop{"collab.invite_unknown", "中继上找不到这条邀请：它可能已经用过、撤销，或从没发布出去。管书主再要一条。"};
  if (auto expires = j->find("expires_at_ms"); expires != j->end() && expires->is_number_unsigned() &&
                                                 expires->get<std::uint64_t>() < tessomar_common::now_ms())
    return Stop{"collab.invite_expired", "这条邀请已经过期。管书主再要一条。"};
  SecretBytes sealed;
  if (!base64url::decode(text_of(*j, "sealed_key"), sealed))
    return Stop{"collab.invite_unknown", "中继上的这条邀请读不懂。"};
  auto key = open_key(std::string_view(sealed.data(), sealed.size()), link.secret);
  if (!key) return Stop{"collab.invite_mismatch", key.error().to_string()};
  auto owner = MemberId::parse(text_of(*j, "owner"));
  if (!owner) return Stop{"collab.invite_unknown", "中继上的这条邀请没写房主。"};
  return OpenedInvite{std::move(*key), *owner};
}

// Takes the member through admission: posts the request, waits for the host, writes the room file.
std::optional<Stop> join_room(Live& live, const InviteLink& link, const OpenedInvite& opened) {
  bool asked = false;
  bool said_absent = false;
  for (;; pause()) {
    auto room = live.reach();
    if (!room) continue;
    live.phase("connecting", i18n::Phrase::of("said.relay_joining", {i18n::Phrase::arg("relay", link.relay.value_or(""))}));
    const std::string me = live.me().id.text();
    if (auto refused = read_record(*room, "refused", me + ".json")) {
      remove_record(*room, "refused", me + ".json");
      return Stop{"collab.invite_refused", clean_name(text_of(*refused, "message"))};
    }
    if (has_record(*room, "evicted", me)) return Stop{"collab.evicted", "你已被移出这个房间。"};
    if (auto admitted = read_record(*room, "admitted", me + ".json")) {
      SymKey key(opened.key.bytes().data());
      auto made = admitted_room(*admitted, link.room, *link.relay, std::move(key));
      if (auto* stop = std::get_if<Stop>(&made)) return *stop;
      if (Status s = write_room(live.me().set, std::get<Room>(made)); !s) return Stop{"collab.room_unreadable", s.error().to_string()};
      // The written file must be one the application reads.
      auto check = Room::load(link.room);
      if (!check || !*check) return Stop{"collab.room_unreadable", check ? "房间文件写完却读不到。" : check.error().to_string()};
      emit({{"event", "key_received"}});
      return std::nullopt;
    }
    if (!asked) {
      Json request = {{"member", me},
                      {"public", base64url::encode(std::string_view(reinterpret_cast<const char*>(live.me().public_key.data()), 32))},
                      {"name", live.me().name},
                      {"invite", link.invite.text()},
                      {"proof", admission_proof(opened.key, live.me().id, link.invite)}};
      asked = static_cast<bool>(write_record(*room, "requests", me + ".json", request));
    }
    const bool host_here = Presence::online(*room, opened.owner);
    if (!host_here && !said_absent) emit({{"event", "host_absent"}});
    said_absent = !host_here;
  }
}

// Brings the room's book into the join shell once the host has put it on the relay.
void land(Live& live) {
  bool said_waiting = false;
  bool catching = false;
  for (;; pause()) {
    auto room = live.reach();
    if (!room) {
      catching = false;
      continue;
    }
    if (!catching) live.phase("catching_up");
    catching = true;
    if (!relay_has_book(*room)) {
      if (!said_waiting) emit({{"event", "waiting_for_peer"}});
      said_waiting = true;
      continue;
    }
    auto ex = live.round(*room, false);
    if (!ex) {
      live.phase("offline", ex.error().said, ex.error().error.to_string());
      catching = false;
      continue;
    }
    if (auto title = relay_title(*room); title && !title->empty()) {
      if (auto meta = tessomar_project::read_meta(live.book()))
        (void)tessomar_project::edit_meta(live.book(), meta->id, clean_name(*title, kTitleChars), meta->author,
                                          meta->default_card_format.value_or("md"));
    }
    if (auto book = tessomar_common::Folder::open(live.book())) (void)book->remove(".tessomar/joining");
    emit({{"event", "landed"}, {"entries", ex->written}, {"skipped", ex->unreadable}});
    Exchange rest = *ex;
    rest.written = 0;
    live.tell(rest);
    return;
  }
}

// Keeps in the member's own room file that the owner removed it, so the book no longer asks to go
// online by itself.
void note_evicted(const Live& live) {
  auto lock = lock_replica(live.book(), kReplicaLockLimit);
  if (!lock) return;
  auto loaded = book_room(live.book());
  auto* room = std::get_if<Room>(&loaded);
  if (!room) return;
  for (Member& m : room->members)
    if (m.id == live.me().id && !m.removed_at_ms) m.removed_at_ms = tessomar_common::now_ms();
  if (std::find(room->evicted.begin(), room->evicted.end(), live.me().id) == room->evicted.end())
    room->evicted.push_back(live.me().id);
  (void)write_room(live.me().set, *room);
}

// The member's live loop after the book is here.
int member_loop(Live& live) {
  for (bool first = true;; pause()) {
    auto room = live.reach();
    if (!room) {
      first = true;
      continue;
    }
    if (has_record(*room, "evicted", live.me().id.text())) {
      note_evicted(live);
      return stopped({"collab.evicted", "你已被移出这个房间：之后收不到也送不出任何改动。"});
    }
    if (first) live.phase("catching_up");
    auto lock = lock_replica(live.book(), kReplicaLockLimit);
    if (!lock) continue;
    if (!live.step(*room, false)) continue;
    first = false;
    live.presence(*room, names_on_relay(*room));
  }
}

}  // namespace

int host_session(const fs::path& book, const std::string& name) {
  g_starter = ::getppid();
  if (!account_signed_in()) return stopped({"collab.no_login", "已经退出登录：让这本书上线要先登录。"});
  auto me = identity(name);
  if (!me) return stopped({"collab.identity", me.error().to_string()});
  std::optional<LockHandle> session;
  if (auto stop = session_lock(book, session)) return stopped(*stop);
  auto loaded = book_room(book);
  if (auto* stop = std::get_if<Stop>(&loaded)) return stopped(*stop);
  Room& first = std::get<Room>(loaded);
  const Member* mine = member_of(first, me->id);
  if (!mine || mine->role != tessomar_room::Role::owner)
    return stopped({"collab.not_owner", "这本书的房间不是你开的：请用加入的方式上线。"});
  auto relay = relay_of(first);
  if (!relay)
    return stopped({"collab.no_relay", "这个房间没有中继（TESSOMAR_RELAY 未设置）：协作会话连不上任何人。"});
  Live live(book, *me, first.id, *relay);
  live.be_present();
  live.phase("connecting", i18n::Phrase::of("said.relay_connecting", {i18n::Phrase::arg("relay", relay->string())}));
  for (;; pause()) {
    auto room = live.reach();
    if (!room) continue;
    auto lock = lock_replica(book, kReplicaLockLimit);
    if (!lock) continue;
    auto loaded_now = book_room(book);
    if (auto* stop = std::get_if<Stop>(&loaded_now)) return stopped(*stop);
    Room& now = std::get<Room>(loaded_now);
    bool changed = !now.relay;
    if (!now.relay) now.relay = relay->string();
    changed = admit(now, *room) || changed;
    if (changed) {
      if (Status s = write_room(me->set, now); !s) return stopped({"collab.room_unreadable", s.error().to_string()});
    }
    publish_members(now, *room);
    if (!live.step(*room, true)) continue;
    live.presence(*room, names_in(now));
  }
}

int join_session(const fs::path& book, const std::string& name, const std::optional<std::string>& link_text) {
  g_starter = ::getppid();
  if (!account_signed_in()) return stopped({"collab.no_login", "已经退出登录：加入协作要先登录。"});
  auto me = identity(name);
  if (!me) return stopped({"collab.identity", me.error().to_string()});
  std::optional<LockHandle> session;
  if (auto stop = session_lock(book, session)) return stopped(*stop);
  if (!link_text) {
    auto loaded = book_room(book);
    if (auto* stop = std::get_if<Stop>(&loaded)) return stopped(*stop);
    Room& room = std::get<Room>(loaded);
    const Member* mine = member_of(room, me->id);
    if (!mine || mine->role != tessomar_room::Role::coauthor || mine->removed_at_ms)
      return stopped({"collab.not_joined", "这本书不是加入来的：房主请用主持的方式上线。"});
    auto relay = relay_of(room);
    if (!relay) return stopped({"collab.no_relay", "这个房间没有中继：协作会话连不上任何人。"});
    Live live(book, *me, room.id, *relay);
    live.be_present();
    live.phase("connecting", i18n::Phrase::of("said.relay_connecting", {i18n::Phrase::arg("relay", relay->string())}));
    return member_loop(live);
  }

  auto read = read_link(*link_text);
  if (auto* problem = std::get_if<LinkProblem>(&read)) return stopped({problem->code, problem->message});
  const InviteLink& link = std::get<InviteLink>(read);
  if (!link.relay) return stopped({"collab.no_relay", "这条邀请链接没有中继地址：房主开协作时没设中继，这条链接加入不了。"});
  auto pointer = tessomar_room::RoomPointer::read(book);
  if (!pointer) return stopped({"collab.room_unreadable", pointer.error().to_string()});
  if (*pointer && **pointer != link.room)
    return stopped({"collab.other_book", "这本书已经属于另一个房间，不能再加入这一个。"});
  // Until the book has landed, the shell's replica lock stays taken, so the shell is never
  // recycled under a join that is still running.
  std::optional<LockHandle> shell_lock;
  if (auto lock = lock_replica(book, std::chrono::nanoseconds(0)); lock) shell_lock.emplace(std::move(*lock));
  else return stopped({"collab.locked", lock.error().to_string()});
  if (!*pointer) {
    if (Status s = write_pointer(book, link.room); !s) return stopped({"collab.not_project", s.error().to_string()});
  }
  Live live(book, *me, link.room, *link.relay);
  live.phase("connecting", i18n::Phrase::of("said.relay_joining", {i18n::Phrase::arg("relay", *link.relay)}));
  auto existing = Room::load(link.room);
  if (!existing) return stopped({"collab.room_unreadable", existing.error().to_string()});
  const bool have_key = existing->has_value() && member_of(**existing, me->id);
  if (have_key && member_of(**existing, me->id)->role == tessomar_room::Role::owner)
    return stopped({"collab.self_join", "这是你自己开的房间：同一个数据根不能再加入它。"});
  if (!have_key) {
    std::optional<Folder> room;
    for (; !(room = live.reach()); pause()) {
    }
    auto opened = open_invite(*room, link);
    if (auto* stop = std::get_if<Stop>(&opened)) return stopped(*stop);
    if (std::get<OpenedInvite>(opened).owner == me->id)
      return stopped({"collab.self_join", "这是你自己开的房间：同一个数据根不能再加入它。"});
    if (auto stop = join_room(live, link, std::get<OpenedInvite>(opened))) return stopped(*stop);
  } else {
    emit({{"event", "key_received"}});
  }
  live.be_present();
  land(live);
  shell_lock.reset();
  return member_loop(live);
}

}  // namespace tessomar_standin::collab
