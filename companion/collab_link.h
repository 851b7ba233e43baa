#pragma once
// Invite links: `tessomar://join/<room id>/<invite id>/<secret>[?relay=<folder>]`, the ids in their
// 22-character form, the secret as 43 base64url characters (32 bytes) and the relay folder
// percent-encoded. The link is the key to the room: whoever holds it can open the sealed room key
// the host left on the relay, so it travels only on standard input and in answers.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "room/ids.h"
#include "room/secret.h"

namespace tessomar_standin::collab {

inline constexpr std::string_view kLinkPrefix = "tessomar://join/";
inline constexpr std::size_t kLinkMaxBytes = 2048;

struct InviteLink {
  tessomar_room::RoomId room;
  tessomar_room::InviteId invite;
  tessomar_room::SecretBytes secret;  // 32 bytes
  std::optional<std::string> relay;
};

// Why a link cannot be used: one of the `link.*` codes with its message.
struct LinkProblem {
  std::string code;
  std::string message;
};

std::string make_link(const InviteLink& link);
// Reads a link (surrounding white space ignored), testing in this order: nothing given
// (`link.no_stdin`), too long (`link.too_long`), not ours (`link.not_ours`), parts missing
// (`link.truncated`), the room id (`link.bad_room`), the invite id and secret (`link.bad_secret`),
// the relay (`link.bad_relay`).
std::variant<InviteLink, LinkProblem> read_link(std::string_view text);

}  // namespace tessomar_standin::collab
