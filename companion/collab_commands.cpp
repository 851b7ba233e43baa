/*
 * Carries out the collab commands on a shared book: turning sharing on, inviting, removing and
 * revoking, recording local changes, and starting a session. collab_command picks the handler by
 * the second word, and except for link-info a handler begins by having book_of resolve the project
 * folder. Enable, invite, remove, revoke and sync take the book's replica lock before they read
 * the room pointer and keep it until they return, so that one command's read, change and write is
 * not mixed with another's. Invite, remove and revoke go on through owned_book, save the room file
 * first, and touch the relay only after that.
 */
#include "companion/collab_commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>
#include <variant>

#include <nlohmann/json.hpp>

#include "collab/replica.h"
#include "common/clock.h"
#include "common/fill.h"
#include "common/fs.h"
#include "companion/auth_commands.h"
#include "companion/collab_link.h"
#include "companion/collab_replica.h"
#include "companion/collab_room.h"
#include "companion/collab_session.h"
#include "companion/commands.h"
#include "project/project.h"
#include "room/pointer.h"

namespace tessomar_standin {

using Json = nlohmann::ordered_json;
using tessomar_common::fill;
using tessomar_common::LockHandle;
using tessomar_common::Result;
using tessomar_common::Status;
namespace fs = std::filesystem;

namespace {

// How long a command waits for another holder of the replica lock before it gives up with
// collab.locked.
constexpr auto kReplicaLockLimit = std::chrono::seconds(10);
constexpr std::uint64_t kDefaultExpiryMs = 24ull * 3600 * 1000;

// Leaves Failure's exit code at its default; the usage failures built by hand in this code pass
// kExitUsage instead.
Failure room_failed(std::string code, std::string message) { return Failure{std::move(code), std::move(message)}; }

std::uint64_t clock_ms() { return tessomar_common::now_ms(); }

// The book of `--project`: a Tessomar project folder.
std::optional<Failure> book_of(const Call& call, const std::string& command, fs::path& book) {
  // A missing --project and one that operand_path gives no path for both end as the same usage
  // failure. `book` is set only on success, so callers must not use it after a failure.
  std::optional<fs::path> root = call.project ? operand_path(*call.project) : std::nullopt;
  if (!root) return Failure{"usage.missing_project", fill("{} 需要用 --project 指明项目。", command), kExitUsage};
  if (!tessomar_project::still_a_project(*root))
    return room_failed("collab.not_project", fill("选中的文件夹不是砚舟项目：{}", *root));
  book = *root;
  return std::nullopt;
}

// The room a shared book points at, with this machine's identity in it.
struct Shared {
  collab::Identity me;
  collab::Room room;
};
// The pointer and the room each come back in two layers: the outer one says whether the read
// worked, the inner one whether there was anything to read. So a book with no pointer is
// collab.not_enabled, while a pointer whose room has no file on this machine is
// collab.room_unreadable.
std::variant<Shared, Failure> shared_book(const fs::path& book) {
  auto me = collab::identity(login_name());
  if (!me) return room_failed("collab.identity", me.error().to_string());
  auto pointer = tessomar_room::RoomPointer::read(book);
  if (!pointer) return room_failed("collab.room_unreadable", pointer.error().to_string());
  if (!*pointer) return room_failed("collab.not_enabled", "这本书还没有开启协作：先开启，再邀请或移出成员。");
  auto room = collab::Room::load(**pointer);
  if (!room) return room_failed("collab.room_unreadable", room.error().to_string());
  if (!*room) return room_failed("collab.room_unreadable", fill("本机没有这个房间的房间文件：{}", (*pointer)->text()));
  return Shared{std::move(*me), std::move(**room)};
}

// Passes any failure of shared_book through unchanged and adds the owner check. Invite, remove and
// revoke call it with the replica lock already held, because they write back the room it loaded.
std::variant<Shared, Failure> owned_book(const fs::path& book) {
  auto shared = shared_book(book);
  if (auto* s = std::get_if<Shared>(&shared)) {
    const auto* mine = collab::member_of(s->room, s->me.id);
    if (!mine || mine->role != tessomar_room::Role::owner)
      return room_failed("collab.not_owner", "只有开启协作的房主能邀请或移出成员。");
  }
  return shared;
}

// Making or joining a room, and going online in one, is done as the signed-in account.
std::optional<Failure> signed_in(const char* what) {
  // Enable and invite ask this before they take the lock; status, remove, revoke and sync work
  // without a signed-in account.
  if (account_signed_in()) return std::nullopt;
  return room_failed("collab.no_login", fill("已经退出登录：{}要先登录。", what));
}

// The replica lock every writer of a book's room file and baseline takes.
std::variant<LockHandle, Failure> lock_book(const fs::path& book) {
  // A folder that cannot be opened is carried into the same Result as a lock that was not
  // obtained, so both are reported as collab.locked. The caller keeps the returned handle in a
  // local until its last write is done.
  auto folder = tessomar_collab::Replica::folder_of(book);
  auto lock = folder ? folder->lock("lock", kReplicaLockLimit) : tessomar_common::Result<LockHandle>(folder.error());
  if (!lock) return room_failed("collab.locked", lock.error().to_string());
  return std::move(*lock);
}

// Keeps the key in the answer with a null value when there is no string, so readers find the same
// fields either way.
Json opt(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

// An invite without an expiry stays live, and one whose expiry equals the current millisecond
// still counts.
bool live_invite(const tessomar_room::PendingInvite& i) { return !i.expires_at_ms || *i.expires_at_ms >= clock_ms(); }

// The status of a book as the share panel reads it. A room that cannot be read is said, not failed:
// the panel shows why.
int room_status(const Call& call) {
  // Reads only, so it takes no lock. The answer starts with every field at its empty value, and
  // the branches below fill in what they can learn.
  fs::path book;
  if (auto f = book_of(call, "collab status", book)) return fail(*f);
  Json out = {{"enabled", false},       {"peers", Json::array()}, {"collaborators", Json::array()},
              {"synced_at", nullptr},   {"online_action", nullptr}, {"room_unreadable", nullptr}};
  auto pointer = tessomar_room::RoomPointer::read(book);
  if (!pointer) {
    // A pointer that is there but cannot be read still counts as sharing turned on; otherwise the
    // panel would show the book as never shared.
    out["enabled"] = true;
    out["room_unreadable"] = pointer.error().to_string();
  } else if (*pointer) {
    out["enabled"] = true;
    // A missing or unreadable baseline is no failure here: synced_at simply stays null.
    auto baseline = collab::read_baseline(book);
    if (baseline && baseline->synced_at_ms) out["synced_at"] = *baseline->synced_at_ms;
    auto me = collab::identity(login_name());
    if (!me) return fail(room_failed("collab.identity", me.error().to_string()));
    auto room = collab::Room::load(**pointer);
    if (!room) {
      out["room_unreadable"] = room.error().to_string();
    } else if (!*room) {
      out["room_unreadable"] = fill("本机没有这个房间的房间文件（加入还没完成，或房间文件被移走了）：{}", (*pointer)->text());
    } else {
      const collab::Room& r = **room;
      std::size_t others = 0;
      for (const auto& m : r.members) {
        // Removed members keep their row in the room, so they have to be skipped here along with
        // this machine's own identity.
        if (m.id == me->id || m.removed_at_ms) continue;
        ++others;
        // The peer number is the first eight bytes of the member id, highest byte first: bytes 00
        // 00 00 00 00 00 01 02 give 1 * 256 + 2 = 258.
        std::uint64_t actor = 0;
        for (int i = 0; i < 8; ++i) actor = (actor << 8) | m.id.bytes()[i];
        out["peers"].push_back(actor);
        out["collaborators"].push_back({{"name", m.name}});
      }
      const auto* mine = collab::member_of(r, me->id);
      const bool relay = collab::relay_of(r).has_value();
      const bool pending = std::any_of(r.invites.begin(), r.invites.end(), live_invite);
      // An action is offered only to a current member of a room that has a relay. The owner may
      // host once somebody else is in the room or a live invite is out; with neither,
      // online_action stays null. A coauthor may rejoin regardless of the others.
      if (mine && relay && !mine->removed_at_ms) {
        if (mine->role == tessomar_room::Role::owner && (others > 0 || pending)) out["online_action"] = "host";
        if (mine->role == tessomar_room::Role::coauthor) out["online_action"] = "rejoin";
      }
    }
  }
  print_json(out);
  return 0;
}

int enable(const Call& call) {
  fs::path book;
  if (auto f = book_of(call, "collab enable", book)) return fail(*f);
  if (auto f = signed_in("开启协作")) return fail(*f);
  // Locked before the pointer is read, so two enables at once cannot both find none and make two
  // rooms for one book.
  auto lock = lock_book(book);
  if (auto* f = std::get_if<Failure>(&lock)) return fail(*f);
  auto pointer = tessomar_room::RoomPointer::read(book);
  if (!pointer) return fail(room_failed("collab.room_unreadable", pointer.error().to_string()));
  // Enabling twice is harmless: the existing room is reported with created false and nothing is
  // written. It must still load, so a pointer without its room file fails here instead of getting
  // a second room.
  if (*pointer) {
    auto shared = shared_book(book);
    if (auto* f = std::get_if<Failure>(&shared)) return fail(*f);
    const auto& room = std::get<Shared>(shared).room;
    print_json({{"enabled", true}, {"room", room.id.text()}, {"created", false}, {"relay", opt(room.relay)}});
    return 0;
  }
  auto me = collab::identity(login_name());
  if (!me) return fail(room_failed("collab.identity", me.error().to_string()));
  collab::Room room;
  room.id = collab::fresh_id<collab::RoomId>();
  room.v = 1;
  room.created_at_ms = clock_ms();
  if (auto relay = collab::relay_setting()) room.relay = relay->string();
  collab::SecretBytes key = collab::secret_bytes(collab::SymKey::size);
  // The room's first key is filed under number 1; invite later looks up the key by the room's
  // current epoch.
  room.keys.emplace_back(1, collab::SymKey(reinterpret_cast<const unsigned char*>(key.data())));
  tessomar_room::Member owner;
  owner.id = me->id;
  owner.public_key = me->public_key;
  owner.name = me->name;
  owner.account = me->name + "@localhost";
  owner.role = tessomar_room::Role::owner;
  owner.joined_at_ms = clock_ms();
  room.members.push_back(std::move(owner));
  // The room file goes before the pointer. If the second write fails, the book still counts as not
  // shared and enable can be run again; the other order could leave a book pointing at a room that
  // has no file.
  if (Status s = collab::write_room(me->set, room); !s) return fail(room_failed("collab.room_unreadable", s.error().to_string()));
  if (Status s = collab::write_pointer(book, room.id); !s)
    return fail(room_failed("collab.not_project", fill("写不下房间指针：{}", s.error().to_string())));
  print_json({{"enabled", true}, {"room", room.id.text()}, {"created", true}, {"relay", opt(room.relay)}});
  return 0;
}

// "24h", "30m", "7d": a positive count and its unit.
std::optional<std::uint64_t> expiry_ms(const std::string& text) {
  // At least one digit and a unit letter are needed. All but the last character must parse as the
  // count, so "1.5h" stops at the dot and is refused.
  if (text.size() < 2) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size() - 1, n);
  // The limit of 8760 is on the count, whatever the unit, and it keeps the products below far
  // inside 64 bits. "7d" gives 7 * 86,400,000 = 604,800,000 ms.
  if (ec != std::errc() || end != text.data() + text.size() - 1 || n == 0 || n > 365 * 24) return std::nullopt;
  switch (text.back()) {
    case 'm': return n * 60'000;
    case 'h': return n * 3'600'000;
    case 'd': return n * 86'400'000;
    default: return std::nullopt;
  }
}

int invite(const Call& call) {
  fs::path book;
  if (auto f = book_of(call, "collab invite", book)) return fail(*f);
  if (auto f = signed_in("邀请协作者")) return fail(*f);
  Words w = read_words(call.words, 2, {}, {"--expires"});
  if (w.failure) return fail(*w.failure);
  // Holds the 24-hour default unless --expires is given; it becomes empty only when expiry_ms
  // refuses the text, which the check below turns into a usage failure.
  std::optional<std::uint64_t> valid = kDefaultExpiryMs;
  if (auto e = w.value("--expires")) valid = expiry_ms(*e);
  if (!valid || !w.operands.empty()) return fail(usage("collab invite 只认 --expires <时长>（如 24h、30m、7d）。"));
  auto lock = lock_book(book);
  if (auto* f = std::get_if<Failure>(&lock)) return fail(*f);
  auto owned = owned_book(book);
  if (auto* f = std::get_if<Failure>(&owned)) return fail(*f);
  auto& [me, room] = std::get<Shared>(owned);
  // A room made before a relay was set takes up the current setting now, and write_room below
  // saves it. A room that already has a relay keeps it, even if the setting has changed since.
  if (!room.relay) {
    if (auto relay = collab::relay_setting()) room.relay = relay->string();
  }
  const tessomar_room::SymKey* key = room.key_at(room.epoch());
  collab::InviteLink link;
  link.room = room.id;
  link.invite = collab::fresh_id<collab::InviteId>();
  link.secret = collab::secret_bytes(32);
  link.relay = room.relay;
  // The room key is sealed with the link's own fresh secret, so the sealed form can be stored in
  // the room file and on the relay while the secret travels in the link alone.
  auto sealed = collab::seal_key(*key, link.secret);
  if (!sealed) return fail(room_failed("collab.invite_failed", sealed.error().to_string()));
  // One clock reading serves the creation time and the expiry, and the same expires_at goes into
  // the room file, the relay record and the answer.
  const std::uint64_t made_at = clock_ms();
  const std::uint64_t expires_at = made_at + *valid;
  tessomar_room::PendingInvite pending;
  pending.id = link.invite;
  pending.epoch = room.epoch();
  pending.created_at_ms = made_at;
  pending.expires_at_ms = expires_at;
  pending.one_time = true;
  pending.sealed_key = *sealed;
  room.invites.push_back(std::move(pending));
  // Saved before anything is published, so the relay never offers an invite that the room file
  // does not list.
  if (Status s = collab::write_room(me.set, room); !s) return fail(room_failed("collab.room_unreadable", s.error().to_string()));

  const std::string text = collab::make_link(link);
  Json answer = {{"link", text},
                 {"published", false},
                 {"invite", link.invite.text()},
                 {"expires_at_ms", expires_at},
                 {"relay", opt(room.relay)}};
  // Without a relay the command still succeeds: the link is made and pending, and published stays
  // false to say that it was put nowhere.
  if (!room.relay) {
    print_json(answer);
    return 0;
  }
  // On the relay the invite carries only the sealed key; the secret that opens it is in the link.
  Result<tessomar_common::Folder> at = collab::relay_room(*room.relay, room.id);
  if (at) at = at->make_below("invites");
  Status published = at ? Status() : Status(at.error());
  if (at) {
    published = at->write(
        link.invite.text() + ".json",
        Json({{"room", room.id.text()},
              {"invite", link.invite.text()},
              {"epoch", room.epoch()},
              {"sealed_key", tessomar_room::base64url::encode(std::string_view(sealed->data(), sealed->size()))},
              {"expires_at_ms", expires_at},
              {"owner", me.id.text()}})
            .dump());
  }
  // The invite stays in the room file, and the answer with its link and id goes out beside the
  // failure, so the caller can still revoke it by that id.
  if (!published) {
    return fail(Failure{"collab.invite_unpublished",
                        fill("邀请已经做好，但没能放到中继上（{}）：对方现在用这条链接加入不了。", published.error().to_string())},
                answer);
  }
  answer["published"] = true;
  print_json(answer);
  return 0;
}

int remove(const Call& call) {
  fs::path book;
  if (auto f = book_of(call, "collab remove", book)) return fail(*f);
  Words w = read_words(call.words, 2, {}, {"--member"});
  if (w.failure) return fail(*w.failure);
  auto given = w.value("--member");
  if (!given || !w.operands.empty()) return fail(usage("collab remove 要 --member=<成员 id>。"));
  auto member = collab::MemberId::parse(*given);
  if (!member) return fail(room_failed("collab.bad_member", member.error().to_string()));
  auto lock = lock_book(book);
  if (auto* f = std::get_if<Failure>(&lock)) return fail(*f);
  auto owned = owned_book(book);
  if (auto* f = std::get_if<Failure>(&owned)) return fail(*f);
  auto& [me, room] = std::get<Shared>(owned);
  // Checked before the member lookup, so that the room cannot lose its owner through this command.
  if (*member == me.id) return fail(room_failed("collab.self_remove", "房主不能把自己移出房间。"));
  auto it = std::find_if(room.members.begin(), room.members.end(), [&](const auto& m) { return m.id == *member; });
  if (it == room.members.end() || it->removed_at_ms)
    return fail(room_failed("collab.no_member", fill("房间里没有这位成员：{}", member->text())));
  // The member's row is marked, not erased. A second removal therefore finds removed_at_ms set and
  // answers collab.no_member, and the evicted list takes an id only once.
  it->removed_at_ms = clock_ms();
  if (std::find(room.evicted.begin(), room.evicted.end(), *member) == room.evicted.end()) room.evicted.push_back(*member);
  if (Status s = collab::write_room(me.set, room); !s) return fail(room_failed("collab.room_unreadable", s.error().to_string()));
  // The host's session tells the relay too; this reaches it at once when it is there.
  if (auto relay = collab::relay_of(room)) {
    Result<tessomar_common::Folder> at = collab::relay_room(*relay, room.id);
    if (at) at = at->make_below("evicted");
    // The result is dropped on purpose: the removal already stands in the saved room file, so a
    // relay out of reach does not fail the command.
    if (at) (void)at->write(member->text(), "");
  }
  print_json({{"removed", member->text()}});
  return 0;
}

// Withdraws an invite before it is used: it leaves the room's pending invites for its revocation
// list, and its sealed key leaves the relay, so nobody gets in with its link.
int revoke(const Call& call) {
  fs::path book;
  if (auto f = book_of(call, "collab revoke", book)) return fail(*f);
  Words w = read_words(call.words, 2, {}, {"--invite"});
  if (w.failure) return fail(*w.failure);
  auto given = w.value("--invite");
  if (!given || !w.operands.empty()) return fail(usage("collab revoke 要 --invite=<邀请 id>。"));
  auto invite = collab::InviteId::parse(*given);
  if (!invite) return fail(room_failed("collab.bad_invite", invite.error().to_string()));
  auto lock = lock_book(book);
  if (auto* f = std::get_if<Failure>(&lock)) return fail(*f);
  auto owned = owned_book(book);
  if (auto* f = std::get_if<Failure>(&owned)) return fail(*f);
  auto& [me, room] = std::get<Shared>(owned);
  // The expiry is not looked at, so an invite that has run out can still be withdrawn as long as
  // it is pending.
  auto it = std::find_if(room.invites.begin(), room.invites.end(), [&](const auto& i) { return i.id == *invite; });
  if (it == room.invites.end())
    return fail(room_failed("collab.no_invite", fill("这条邀请已经用过或撤回了：{}", invite->text())));
  room.invites.erase(it);
  if (std::find(room.revoked.begin(), room.revoked.end(), *invite) == room.revoked.end()) room.revoked.push_back(*invite);
  if (Status s = collab::write_room(me.set, room); !s) return fail(room_failed("collab.room_unreadable", s.error().to_string()));
  if (auto relay = collab::relay_of(room)) {
    // Runs only after the room file is saved, and its outcome does not change the answer.
    // open_below is used here where invite uses make_below, as there is nothing to remove if the
    // folder does not exist.
    if (auto at = collab::relay_room(*relay, room.id)) {
      if (auto invites = at->open_below("invites")) (void)invites->remove(invite->text() + ".json");
    }
  }
  print_json({{"revoked", invite->text()}});
  return 0;
}

int sync(const Call& call) {
  fs::path book;
  if (auto f = book_of(call, "collab sync", book)) return fail(*f);
  Words w = read_words(call.words, 2, {"--allow-empty"}, {});
  if (w.failure) return fail(*w.failure);
  if (!w.operands.empty()) return fail(usage("collab sync 只认 --allow-empty。"));
  auto lock = lock_book(book);
  if (auto* f = std::get_if<Failure>(&lock)) return fail(*f);
  auto pointer = tessomar_room::RoomPointer::read(book);
  if (!pointer) return fail(room_failed("collab.room_unreadable", pointer.error().to_string()));
  if (!*pointer) return fail(room_failed("collab.not_enabled", "这本书还没有开启协作，没有房间可记录。"));
  // Holds one warning at most: a baseline that cannot be written replaces the note that it could
  // not be read, and the report's own warning is used only when neither happened.
  std::optional<std::string> warning;
  auto baseline = collab::read_baseline(book);
  if (!baseline) warning = fill("旧的删除基线读不出来，这一次不知道哪些卡被删了：{}", baseline.error().to_string());
  // An unreadable baseline does not stop the sync; it goes on from an empty one, which record
  // works on and which is then written in place of the old.
  collab::Baseline b = baseline ? std::move(*baseline) : collab::Baseline{};
  auto report = collab::record(book, b, w.has("--allow-empty"));
  if (!report) return fail(room_failed("collab.not_project", report.error().to_string()));
  if (Status s = collab::write_baseline(book, b); !s) warning = fill("删除基线写不下：{}", s.error().to_string());
  if (!warning) warning = report->baseline_warning;
  print_json({{"synced", true},
              {"emptied", report->emptied},
              {"trashed", report->trashed},
              {"unknown", report->unknown},
              {"baseline_warning", opt(warning)}});
  return 0;
}

// Needs no project, lock or account: it only parses the link given on standard input. Missing
// input is read as an empty string, and what read_link says of it is reported under that problem's
// own code.
int link_info(const Call& call) {
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  if (w.operands != std::vector<std::string>{"-"})
    return fail(usage("collab link-info 只认 -：邀请链接写在标准输入上。"));
  auto read = collab::read_link(call.input.value_or(""));
  if (auto* problem = std::get_if<collab::LinkProblem>(&read)) return fail(room_failed(problem->code, problem->message));
  const auto& link = std::get<collab::InviteLink>(read);
  // A folder relay is one the room's owner chose for themselves.
  print_json({{"room", link.room.text()},
              {"relay", opt(link.relay)},
              {"self_hosted", link.relay ? Json(true) : Json(nullptr)}});
  return 0;
}

int session(const Call& call) {
  fs::path book;
  // Indexing is in bounds because collab_command calls this only after matching the second word as
  // host or join.
  const std::string verb = call.words[1];
  if (auto f = book_of(call, "collab " + verb, book)) return fail(*f);
  Words w = read_words(call.words, 2, {}, {});
  if (w.failure) return fail(*w.failure);
  if (verb == "host") {
    if (!w.operands.empty()) return fail(usage("collab host 不带参数。"));
    return collab::host_session(book, login_name());
  }
  // Join has two forms: without an operand it passes no link at all, and with "-" it passes
  // standard input as the link, an empty string if there was none. join_session can thus tell a
  // return to a room from a first entry.
  if (w.operands.empty()) return collab::join_session(book, login_name(), std::nullopt);
  if (w.operands != std::vector<std::string>{"-"}) return fail(usage("collab join 只认 -：邀请链接写在标准输入上。"));
  return collab::join_session(book, login_name(), call.input.value_or(""));
}

}  // namespace

int collab_command(const Call& call) {
  const auto& w = call.words;
  // A bare "collab" gives an empty verb, which matches no command and ends in the usage failure at
  // the bottom.
  const std::string verb = w.size() >= 2 ? w[1] : std::string();
  if (verb == "status") return room_status(call);
  if (verb == "enable") return enable(call);
  if (verb == "invite") return invite(call);
  if (verb == "remove") return remove(call);
  if (verb == "revoke") return revoke(call);
  if (verb == "sync") return sync(call);
  if (verb == "link-info") return link_info(call);
  if (verb == "host" || verb == "join") return session(call);
  return fail(Failure{"usage.unknown_command", "替身伴侣程序不认识这条 collab 命令：" + verb, kExitUsage});
}

}  // namespace tessomar_standin
