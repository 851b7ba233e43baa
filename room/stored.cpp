/*
 * Turns the bytes of a room file into a StoredRoom, or into an error that names the file.
 * parse_stored checks the size, parses the JSON into a node tree and lets read_room walk it; each
 * record has a table of field names, required flags and lambdas that write straight into it. Only
 * a fully read room goes on to validate_stored, which checks what no single field can show, such
 * as member ids that match their public keys. A failed read leaves the record half filled, and
 * parse_stored drops it.
 */
#include "room/stored.h"

#include <algorithm>
#include <set>

#include "common/fill.h"
#include "common/ident.h"

namespace tessomar_room {

using tessomar_common::fill;
using json::Field;
using json::Node;
using json::Reader;

namespace {

Error too_large(std::size_t n, std::string_view source) {
  return Error::msg(fill("房间文件异常地大（{} 字节）：{}", n, source));
}

// Assigns a read value to its slot, passing an error on.
template <class T>
Status put(Result<T> r, T& slot) {
  if (!r) return std::move(r).error();
  slot = std::move(*r);
  return {};
}

// The node is not const because b64_secret empties the text it decodes, so the key does not linger
// in the JSON tree.
Status read_key(const Reader& rd, Node& n, StoredKey& key) {
  const Field fields[] = {
      {"epoch", true, [&](Node& v) { return put(rd.u32(v), key.epoch); }},
      {"key", true, [&](Node& v) { return put(rd.b64_secret(v), key.key); }},
  };
  return rd.fields(n, fields);
}

Status read_role(const Reader& rd, const Node& n, Role& role) {
  // The kind is checked by hand since the word is taken from the node directly. The match is
  // exact, so `Owner` is refused, and a refused word leaves `role` unchanged.
  if (n.kind != json::Kind::string) return rd.type_error(n, "`owner` or `coauthor`");
  std::string_view word(n.text.data(), n.text.size());
  if (word == "owner") role = Role::owner;
  else if (word == "coauthor") role = Role::coauthor;
  else return rd.unknown_word(n, echo(word), {"owner", "coauthor"});
  return {};
}

Status read_member(const Reader& rd, Node& n, Member& m) {
  const Field fields[] = {
      {"id", true, [&](Node& v) { return put(rd.id<MemberId>(v), m.id); }},
      {"public", true, [&](Node& v) { return put(rd.b64_fixed(v), m.public_key); }},
      {"name", true, [&](Node& v) { return put(rd.string(v), m.name); }},
      {"account", false, [&](Node& v) { return put(rd.opt_string(v), m.account); }},
      {"role", true, [&](Node& v) { return read_role(rd, v, m.role); }},
      {"joined_at_ms", true, [&](Node& v) { return put(rd.u128(v), m.joined_at_ms); }},
      {"removed_at_ms", false, [&](Node& v) { return put(rd.opt_u128(v), m.removed_at_ms); }},
  };
  return rd.fields(n, fields);
}

Status read_invite(const Reader& rd, Node& n, PendingInvite& inv) {
  const Field fields[] = {
      {"id", true, [&](Node& v) { return put(rd.id<InviteId>(v), inv.id); }},
      {"epoch", true, [&](Node& v) { return put(rd.u32(v), inv.epoch); }},
      {"created_at_ms", true, [&](Node& v) { return put(rd.u128(v), inv.created_at_ms); }},
      {"expires_at_ms", false, [&](Node& v) { return put(rd.opt_u128(v), inv.expires_at_ms); }},
      {"one_time", true, [&](Node& v) { return put(rd.boolean(v), inv.one_time); }},
      {"label", false, [&](Node& v) { return put(rd.opt_string(v), inv.label); }},
      {"sealed_key", true, [&](Node& v) { return put(rd.b64_vec(v), inv.sealed_key); }},
  };
  return rd.fields(n, fields);
}

// A list of records: each element is read into a fresh value at the end of `out`.
template <class T, class F>
Status read_list(const Reader& rd, Node& n, std::vector<T>& out, F read_one) {
  out.clear();
  // The new element goes in before it is read, so a failing element stays in `out` half filled and
  // the caller must drop the list on error. The reference from emplace_back is used up before the
  // next element can move the vector.
  return rd.each(n, [&](Node& item) { return read_one(rd, item, out.emplace_back()); });
}

template <class IdT>
Status read_ids(const Reader& rd, Node& n, std::vector<IdT>& out) {
  out.clear();
  return rd.each(n, [&](Node& item) {
    auto id = rd.id<IdT>(item);
    // Wrapped in Status so that both returns of the lambda have one type. Unlike in read_list, a
    // bad id is never added.
    if (!id) return Status(std::move(id).error());
    out.push_back(*id);
    return Status();
  });
}

Status read_room(const Reader& rd, Node& n, StoredRoom& room) {
  // A file without `v` keeps the default 0, which passes the version check; optional lists that
  // are missing stay empty.
  const Field fields[] = {
      {"v", false, [&](Node& v) { return put(rd.u32(v), room.v); }},
      {"id", true, [&](Node& v) { return put(rd.id<RoomId>(v), room.id); }},
      {"created_at_ms", true, [&](Node& v) { return put(rd.u128(v), room.created_at_ms); }},
      {"relay", false, [&](Node& v) { return put(rd.opt_string(v), room.relay); }},
      {"keys", true, [&](Node& v) { return read_list(rd, v, room.keys, read_key); }},
      {"members", false, [&](Node& v) { return read_list(rd, v, room.members, read_member); }},
      {"invites", false, [&](Node& v) { return read_list(rd, v, room.invites, read_invite); }},
      {"evicted", false, [&](Node& v) { return read_ids(rd, v, room.evicted); }},
      {"revoked", false, [&](Node& v) { return read_ids(rd, v, room.revoked); }},
  };
  return rd.fields(n, fields);
}

template <class T, class Key>
bool has_duplicate(const std::vector<T>& items, Key key) {
  // decltype does not evaluate items.front(), so an empty list is fine. insert reports false for a
  // key already seen.
  std::set<decltype(key(items.front()))> seen;
  for (const auto& item : items)
    if (!seen.insert(key(item)).second) return true;
  return false;
}

}  // namespace

MemberId member_id_for(const std::array<std::uint8_t, 32>& public_key) {
  tessomar_common::Sha256 hash;
  hash.add(kMemberIdDomain);
  // Label and key are hashed back to back with no separator, 26 + 32 = 58 bytes. Both lengths are
  // fixed, so the split is unambiguous.
  hash.add(std::string_view(reinterpret_cast<const char*>(public_key.data()), public_key.size()));
  const std::array<unsigned char, 32> digest = hash.digest();
  IdBytes id;
  std::copy(digest.begin(), digest.begin() + 16, id.begin());
  return MemberId(id);
}

Result<StoredRoom> parse_stored(std::string_view bytes, const RoomId& expected, std::string_view source) {
  // Checked before parsing, so an oversized file costs no tree. Exactly 1048576 bytes is still
  // accepted.
  if (bytes.size() > kMaxRoomFileBytes) return too_large(bytes.size(), source);
  const std::string format = fill("房间文件格式不对：{}", source);
  StoredRoom room;
  {
    Node root;
    Status st = tessomar_common::strict_json::parse_into(bytes, root);
    if (st) st = read_room(Reader(), root, room);
    if (!st) return std::move(st).error().wrap(format);
  }
  // These messages already name the file, so they are returned without the format wrapper.
  Status valid = validate_stored(room, expected, source);
  if (!valid) return std::move(valid).error();
  return room;
}

Status validate_stored(const StoredRoom& room, const RoomId& expected, std::string_view source) {
  // Comes first so that a newer file asks for an upgrade instead of failing a later check;
  // versions 0 and 1 pass, 2 is refused.
  if (room.v > kMaxRoomFileVersion)
    return Error::msg(fill("这份房间文件是更新版本的砚舟写的（第 {} 版，本机认到第 {} 版）：{}\n"
                           "先把砚舟升级到最新版再来——现在动它会把你在那台机器上的设置弄丢。",
                           room.v, kMaxRoomFileVersion, source));
  if (room.id != expected) return Error::msg(fill("房间文件里的 id 与文件名对不上：{}", source));
  if (room.keys.empty()) return Error::msg(fill("房间文件里一把密钥都没有：{}", source));
  for (const Member& m : room.members)
    if (member_id_for(m.public_key) != m.id)
      return Error::msg(
          fill("房间文件里有一位成员的 id 与公钥对不上（{}）：{}", m.id.text(), source));
  if (room.members.size() > kMaxMembers)
    return Error::msg(
        fill("房间文件里的成员数超上限（{} > {}）：{}", room.members.size(), kMaxMembers, source));
  if (room.evicted.size() > kMaxEvicted)
    return Error::msg(
        fill("房间文件里的移出名单超上限（{} > {}）：{}", room.evicted.size(), kMaxEvicted, source));
  auto dup = [&](std::string_view what) {
    return Error::msg(fill("房间文件里有重复的{}：{}", what, source));
  };
  // Each list is checked on its own, so an id may stand in both `members` and `evicted`. A
  // repeated epoch would leave two candidate keys for one epoch.
  if (has_duplicate(room.keys, [](const StoredKey& k) { return k.epoch; })) return dup("密钥世代");
  if (has_duplicate(room.members, [](const Member& m) { return m.id; })) return dup("成员");
  if (has_duplicate(room.invites, [](const PendingInvite& i) { return i.id; })) return dup("邀请");
  if (has_duplicate(room.evicted, [](const MemberId& id) { return id; })) return dup("移出名单里的成员");
  if (has_duplicate(room.revoked, [](const InviteId& id) { return id; })) return dup("撤销名单里的邀请");
  return {};
}

}  // namespace tessomar_room
