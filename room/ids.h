#pragma once
// Identifiers of rooms, invites and members, and the strict base64url every byte value of the room
// files is written in: the URL-safe alphabet only, no padding, and the unused low bits of the last
// character zero, so every byte string has exactly one text form.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "room/secret.h"

namespace tessomar_room {

using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;

// The labels at the front of every identifier error.
inline constexpr std::string_view kRoomIdLabel = "房间 id";
inline constexpr std::string_view kInviteIdLabel = "邀请 id";
inline constexpr std::string_view kMemberIdLabel = "成员 id";

namespace base64url {
std::string encode(std::string_view bytes);
// Decodes into `out` (replaced). False for any character outside the alphabet, for padding, for a
// length no byte string has, and for non-zero unused bits. `out` may hold secrets: the caller owns
// and wipes it.
bool decode(std::string_view text, SecretBytes& out);
}  // namespace base64url

// A short printable copy of outside text for messages: at most 24 characters, control characters
// shown as "·", and "…" when the text was longer.
std::string echo(std::string_view text);

using IdBytes = std::array<std::uint8_t, 16>;

// The 16 bytes of an identifier's 22-character text form, or the length or alphabet error, each
// starting with `label`.
Result<IdBytes> decode_id(std::string_view text, std::string_view label);

// A 16-byte identifier. The tag keeps rooms, invites and members apart at compile time; ordering is
// byte by byte.
template <class Tag>
class Id {
 public:
  static constexpr std::string_view label = Tag::label;

  Id() { bytes_.fill(0); }
  explicit Id(const IdBytes& bytes) : bytes_(bytes) {}

  static Result<Id> parse(std::string_view text) {
    auto bytes = decode_id(text, label);
    if (!bytes) return std::move(bytes).error();
    return Id(*bytes);
  }

  const IdBytes& bytes() const { return bytes_; }
  // The 22-character text form, also used for display and file names.
  std::string text() const {
    return base64url::encode(std::string_view(reinterpret_cast<const char*>(bytes_.data()), 16));
  }

  auto operator<=>(const Id&) const = default;

 private:
  IdBytes bytes_;
};

struct RoomTag { static constexpr std::string_view label = kRoomIdLabel; };
struct InviteTag { static constexpr std::string_view label = kInviteIdLabel; };
struct MemberTag { static constexpr std::string_view label = kMemberIdLabel; };

using RoomId = Id<RoomTag>;
using InviteId = Id<InviteTag>;
using MemberId = Id<MemberTag>;

}  // namespace tessomar_room
