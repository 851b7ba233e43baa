/*
 * Turns an invite into link text and link text back into an invite. Writing joins the two ids and
 * the encoded secret with slashes, then appends the relay as a percent-encoded query. Reading
 * takes the same pieces apart from the front and returns at the first problem, so a caller gets
 * either a complete invite or one code with its message.
 */
#include "companion/collab_link.h"

#include <vector>

#include "common/fill.h"
#include "common/link_gate.h"
#include "common/utf8.h"
#include "companion/collab_room.h"

namespace tessomar_standin::collab {

using tessomar_common::fill;
namespace base64url = tessomar_room::base64url;

namespace {

constexpr std::size_t kSecretChars = 43;

// The slash passes through so a folder path stays readable; `&` and `%` do not, so a relay value
// cannot be split as a query or decoded twice.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~' || c == '/';
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes must be unsigned here: 0xE4 gives the indexes 14 and 4, hence `%E4`, where a signed char
  // could index below the table.
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Keeps empty pieces, so "a//b" gives "a", "" and "b"; the pieces are views into the caller's
// text.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

LinkProblem problem(std::string code, std::string message) { return {std::move(code), std::move(message)}; }

}  // namespace

std::string make_link(const InviteLink& link) {
  std::string out(kLinkPrefix);
  out += link.room.text() + "/" + link.invite.text() + "/" +
         base64url::encode(std::string_view(link.secret.data(), link.secret.size()));
  if (link.relay) out += "?relay=" + percent_encode(*link.relay);
  return out;
}

std::variant<InviteLink, LinkProblem> read_link(std::string_view text) {
  text = tessomar_common::utf8::trim(text);
  if (text.empty()) return problem("link.no_stdin", "没有收到邀请链接：请把链接写在标准输入上。");
  if (text.size() > kLinkMaxBytes)
    return problem("link.too_long", fill("邀请链接太长（{} 字节，上限 {}）。", text.size(), kLinkMaxBytes));
  if (!text.starts_with(kLinkPrefix))
    return problem("link.not_ours", fill("这不是砚舟的邀请链接（应以 {} 开头）：{}", kLinkPrefix, tessomar_room::echo(text)));
  text.remove_prefix(kLinkPrefix.size());
  std::string_view query;
  // The query goes first, since the slashes of a relay path would otherwise count as extra parts.
  if (auto q = text.find('?'); q != std::string_view::npos) {
    query = text.substr(q + 1);
    text = text.substr(0, q);
  }
  std::vector<std::string_view> parts = split(text, '/');
  // A secret under 43 characters counts as cut off; a longer one fails below as a bad secret.
  if (parts.size() < 3 || parts[0].empty() || parts[1].empty() || parts[2].size() < kSecretChars)
    return problem("link.truncated", "邀请链接缺了后面一截。");
  if (parts.size() > 3) return problem("link.bad_secret", "邀请链接的钥匙部分多出了东西。");

  InviteLink link;
  auto room = tessomar_room::RoomId::parse(parts[0]);
  if (!room) return problem("link.bad_room", room.error().to_string());
  link.room = *room;
  auto invite = tessomar_room::InviteId::parse(parts[1]);
  if (!invite) return problem("link.bad_secret", invite.error().to_string());
  link.invite = *invite;
  if (parts[2].size() != kSecretChars || !base64url::decode(parts[2], link.secret) || link.secret.size() != 32)
    return problem("link.bad_secret", "邀请链接的钥匙部分不是合法的 base64url。");

  if (!query.empty()) {
    // Other parameters are skipped, and the last of several relays wins.
    for (std::string_view pair : split(query, '&')) {
      if (!pair.starts_with("relay=")) continue;
      auto relay = tessomar_common::link_gate::percent_decoded(pair.substr(6));
      if (!relay || !relay_ok(*relay))
        return problem("link.bad_relay", fill("邀请链接里的中继地址不对：{}", tessomar_room::echo(pair.substr(6))));
      link.relay = std::move(*relay);
    }
  }
  return link;
}

}  // namespace tessomar_standin::collab
