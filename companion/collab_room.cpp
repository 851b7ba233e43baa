/*
 * Keeps a member's key pair and room files on disk, finds a room's folder on the relay, and moves
 * a room key to a joiner inside an invite. A room is serialized whole to JSON and replaces its
 * file in the identity set, while the book itself gets only a pointer with the room id. For an
 * invite, the room key is encrypted under a key hashed from the invite secret; a joiner holding
 * that secret reverses this and then proves possession of the room key with an HMAC. Buffers
 * outside SecretBytes that held key material are wiped here by hand.
 */
#include "companion/collab_room.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/u128.h"
#include "common/utf8.h"
#include "room/disk.h"
#include "room/idset.h"
#include "room/secret_file.h"

namespace tessomar_standin::collab {

using Json = nlohmann::ordered_json;
using tessomar_common::Error;
using tessomar_common::fill;
namespace base64url = tessomar_room::base64url;

namespace {

// Hashed ahead of the invite secret, so the sealing key differs from a plain SHA-256 of that
// secret. Changing the label makes every invite sealed under the old one impossible to open.
constexpr std::string_view kSealLabel = "tessomar.invite.seal.v1";
// Twelve bytes is the default IV length of GCM in OpenSSL, which is why neither direction sets a
// length on the context. Another value would need that extra call in both seal_key and open_key.
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Borrows the bytes instead of copying them, so the result is valid only while `b` lives and is
// not resized.
std::string_view view(const SecretBytes& b) { return {b.data(), b.size()}; }

std::string b64(const std::uint8_t* p, std::size_t n) {
  return base64url::encode(std::string_view(reinterpret_cast<const char*>(p), n));
}

// The public key of a raw X25519 private key.
Result<std::array<std::uint8_t, 32>> public_of(const SecretBytes& priv) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_private_key(
      EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char*>(priv.data()), priv.size()));
  std::array<std::uint8_t, 32> out{};
  std::size_t len = out.size();
  // The null test has to come first: OpenSSL returns no key when the private bytes have the wrong
  // length, and the getter must not run then.
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.data(), &len) != 1 || len != out.size())
    return Error::msg("身份密钥读不出公钥（文件坏了？）");
  return out;
}

// Computes SHA-256 over the label followed by the secret. seal_key and open_key both derive
// through here, so they agree on the key without storing it.
SecretBytes seal_key_of(const SecretBytes& secret) {
  tessomar_common::Sha256 hash;
  hash.add(kSealLabel);
  hash.add(view(secret));
  std::array<unsigned char, 32> digest = hash.digest();
  SecretBytes out(digest.begin(), digest.end());
  tessomar_common::wipe(digest.data(), digest.size());
  return out;
}

// An absent value is written as an explicit null, so the field is present either way.
Json opt_text(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
Json ms(tessomar_common::U128 v) { return Json(static_cast<std::uint64_t>(v)); }

}  // namespace

SecretBytes secret_bytes(std::size_t n) {
  SecretBytes out(n);
  // The signature has no way to report failure, so the process stops rather than hand out a
  // zero-filled key, nonce or id.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) std::abort();
  return out;
}

Result<Identity> identity(const std::string& name) {
  auto set = tessomar_room::idset::active(tessomar_common::root());
  if (!set) return std::move(set).error();
  Identity me;
  me.set = *set;
  me.name = name;
  const fs::path folder = me.set / "identity";
  const fs::path file = folder / "x25519";
  if (Status s = tessomar_room::secret_file::harden_dir(folder); !s) return std::move(s).error();
  SecretBytes priv;
  Status read = tessomar_room::disk::read_all(file, priv, 64);
  // Only a missing file leads to a new key. Any other read failure falls through to the error
  // below, so an existing identity that cannot be read at the moment is not replaced.
  if (!read && read.error().errnum() == ENOENT) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    priv.assign(32, 0);
    std::size_t len = priv.size();
    if (!key || EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(priv.data()), &len) != 1)
      return Error::msg("生成身份密钥失败");
    // Two processes may make an identity at once: the first one published wins, the other reads it.
    tessomar_common::Result<tessomar_common::Folder> held = tessomar_common::Folder::open(folder);
    Status made = held ? held->create_new("x25519", view(priv)) : Status(std::move(held).error());
    if (!made && made.error().errnum() != EEXIST) return std::move(made).error().wrap(fill("写身份密钥失败：{}", file));
    // `read` still holds the ENOENT of the first attempt, so both branches must assign it or the
    // check below would fail. The loser of the race also replaces its own generated key in `priv`
    // with the one on disk.
    if (!made) read = tessomar_room::disk::read_all(file, priv, 64);
    else read = tessomar_room::secret_file::harden(file, 0600, "文件");
  }
  if (!read) return std::move(read).error().wrap(fill("读身份密钥失败：{}", file));
  if (priv.size() != 32) return Error::msg(fill("身份密钥文件长度不对（{} 字节）：{}", priv.size(), file));
  auto pub = public_of(priv);
  if (!pub) return std::move(pub).error();
  me.public_key = *pub;
  // The id is computed from the public key and not stored, so the same key file gives the same
  // member id on each call.
  me.id = tessomar_room::member_id_for(me.public_key);
  return me;
}

// The returned text carries the room keys merely base64url-encoded, so whoever receives it has to
// wipe it after use, as write_room does.
std::string room_json(const Room& room) {
  Json keys = Json::array();
  for (const auto& [epoch, key] : room.keys) keys.push_back({{"epoch", epoch}, {"key", b64(key.bytes().data(), 32)}});
  Json members = Json::array();
  for (const auto& m : room.members) {
    members.push_back({{"id", m.id.text()},
                       {"public", b64(m.public_key.data(), 32)},
                       {"name", m.name},
                       {"account", opt_text(m.account)},
                       {"role", m.role == tessomar_room::Role::owner ? "owner" : "coauthor"},
                       {"joined_at_ms", ms(m.joined_at_ms)},
                       {"removed_at_ms", m.removed_at_ms ? ms(*m.removed_at_ms) : Json(nullptr)}});
  }
  Json invites = Json::array();
  for (const auto& i : room.invites) {
    invites.push_back({{"id", i.id.text()},
                       {"epoch", i.epoch},
                       {"created_at_ms", ms(i.created_at_ms)},
                       {"expires_at_ms", i.expires_at_ms ? ms(*i.expires_at_ms) : Json(nullptr)},
                       {"one_time", i.one_time},
                       {"label", opt_text(i.label)},
                       {"sealed_key", base64url::encode(view(i.sealed_key))}});
  }
  Json evicted = Json::array();
  for (const auto& id : room.evicted) evicted.push_back(id.text());
  Json revoked = Json::array();
  for (const auto& id : room.revoked) revoked.push_back(id.text());
  Json out = {{"v", 1},           {"id", room.id.text()}, {"created_at_ms", ms(room.created_at_ms)},
              {"relay", opt_text(room.relay)}, {"keys", std::move(keys)}, {"members", std::move(members)},
              {"invites", std::move(invites)}, {"evicted", std::move(evicted)}, {"revoked", std::move(revoked)}};
  return out.dump();
}

Status write_room(const fs::path& set, const Room& room) {
  const fs::path path = Room::path_in(set, room.id);
  // Done before the write, so the keys never land in a folder whose mode has not been tightened
  // yet.
  if (Status s = tessomar_room::secret_file::harden_dir(path.parent_path()); !s) return s;
  std::string text = room_json(room);
  Status written = tessomar_common::atomic_write_durable(path, text);
  // Comes before the result is checked, so the plain keys are cleared from memory on the failure
  // path too.
  tessomar_common::wipe_text(text);
  if (!written) return std::move(written).error().wrap(fill("写房间文件失败：{}", path));
  return tessomar_room::secret_file::harden(path, 0600, "文件");
}

Status write_pointer(const fs::path& book, const RoomId& id) {
  tessomar_common::Result<tessomar_common::Folder> top = tessomar_common::Folder::open(book);
  if (!top) return std::move(top).error();
  return top->write(".tessomar/room", id.text() + "\n");
}

bool relay_ok(std::string_view relay) {
  if (relay.empty() || relay.front() != '/' || !tessomar_common::utf8::is_valid(relay)) return false;
  // The bytes are read as unsigned because UTF-8 bytes from 0x80 up would be negative in a signed
  // char and count as control characters: 0xC3, the first byte of "é", would become -61.
  for (unsigned char c : relay)
    if (c < 0x20 || c == 0x7f) return false;
  // Compares whole path parts, so "/a/../b" is refused while "/a/..b" passes.
  for (const auto& part : fs::path(relay))
    if (part == "." || part == "..") return false;
  return true;
}

std::optional<fs::path> relay_setting() {
  const char* v = std::getenv("TESSOMAR_RELAY");
  if (!v || !relay_ok(v)) return std::nullopt;
  return fs::path(v);
}

std::optional<fs::path> relay_of(const Room& room) {
  if (room.relay && relay_ok(*room.relay)) return fs::path(*room.relay);
  // A room that names an unusable relay gets none. Falling back to the setting would exchange its
  // book with a different folder than the one it names.
  if (room.relay) return std::nullopt;
  return relay_setting();
}

Result<tessomar_common::Folder> relay_room(const fs::path& relay, const RoomId& room) {
  // The relay folder is only opened, not created, so a missing one is reported; just the room's
  // folder below it is made on demand.
  Result<tessomar_common::Folder> at = tessomar_common::Folder::open(relay);
  if (!at) return std::move(at).error().wrap(fill("中继文件夹不在：{}", relay));
  Result<tessomar_common::Folder> folder = at->make_below(room.text());
  if (!folder)
    return std::move(folder).error().wrap(fill("中继上这个房间的位置不是文件夹（可能被换成了链接），砚舟不往里读写：{}",
                                               relay / room.text()));
  return folder;
}

Result<SecretBytes> seal_key(const SymKey& key, const SecretBytes& secret) {
  SecretBytes k = seal_key_of(secret);
  // These random bytes are the nonce and already sit at the front of the output; the resize below
  // keeps them and appends room for cipher text and tag.
  SecretBytes out = secret_bytes(kNonce);
  out.resize(kNonce + SymKey::size + kTag);
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  // Taken after the resize, which may move the buffer and leave an earlier pointer dangling.
  auto* u = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  // GCM cipher text is as long as its input, so the key fills exactly SymKey::size bytes after the
  // nonce. The tag exists only once the final step has run, so it is fetched last.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<unsigned char*>(k.data()), u) != 1 ||
      EVP_EncryptUpdate(ctx.get(), u + kNonce, &len, key.bytes().data(), SymKey::size) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), u + kNonce + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, u + kNonce + SymKey::size) != 1)
    return Error::msg("封装房间密钥失败");
  return out;
}

Result<SymKey> open_key(std::string_view sealed, const SecretBytes& secret) {
  const Error wrong = Error::msg("邀请链接打不开房间密钥（链接和邀请对不上）");
  // The exact length is required before any offset into `sealed` is used; a shorter input would be
  // read past its end.
  if (sealed.size() != kNonce + SymKey::size + kTag) return wrong;
  SecretBytes k = seal_key_of(secret);
  const auto* u = reinterpret_cast<const unsigned char*>(sealed.data());
  std::array<unsigned char, SymKey::size> plain{};
  std::array<unsigned char, kTag> tag{};
  std::copy(u + kNonce + SymKey::size, u + sealed.size(), tag.begin());
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The decrypted bytes count for nothing until the final step has checked the tag, so the tag
  // must be set before it. A wrong secret or an altered byte makes that step fail.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<unsigned char*>(k.data()), u) == 1 &&
            EVP_DecryptUpdate(ctx.get(), plain.data(), &len, u + kNonce, SymKey::size) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &len) == 1;
  // Built before the plain buffer is wiped, and returned only when the tag matched.
  SymKey key(plain.data());
  tessomar_common::wipe(plain.data(), plain.size());
  if (!ok) return wrong;
  return key;
}

// Both ids have a fixed width of 16 bytes, member first, so the 32-byte message needs no
// separator. The side that checks the proof must use the same order.
std::string admission_proof(const SymKey& key, const MemberId& member, const InviteId& invite) {
  std::array<unsigned char, 32> msg{};
  std::copy(member.bytes().begin(), member.bytes().end(), msg.begin());
  std::copy(invite.bytes().begin(), invite.bytes().end(), msg.begin() + 16);
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.bytes().data(), SymKey::size, msg.data(), msg.size(), mac.data(), &len);
  return b64(mac.data(), len);
}

// Matches on the id alone, so a member with a removal time is found too and callers must look at
// removed_at_ms themselves. The pointer refers into `room` and does not outlive it or a change to
// its member list.
const tessomar_room::Member* member_of(const Room& room, const MemberId& id) {
  for (const auto& m : room.members)
    if (m.id == id) return &m;
  return nullptr;
}

}  // namespace tessomar_standin::collab
