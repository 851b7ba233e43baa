#pragma once
// The stand-in's chat history, kept in the per-profile store (tables chat_session and chat_turn):
//   --json chat new [--book=<scope>]                              {"id": …}
//   --json chat add --session=<id> --ask=<question> --said=<line> the hits (a JSON array) on stdin;
//                                                                 {"turn": …, "session": …, "seq": n}
//   --json chat answer --turn=<id> --cites=<sources>              the answer text on stdin
//   --json chat ls [--limit N] [--offset N] [--q=<text>]          one page of chats, newest first
//   --json chat show -- <id>                                      the chat's turns in order
//   --json chat rm -- <id>                                        one chat with its turns
//   --json chat rm --all                                          {"would_remove": n}, deletes nothing
//   --json chat rm --all --yes --expect N                         deletes every chat when there are
//                                                                 exactly N, in one transaction
// Texts from the author go as `--key=value` or after "--", so none can turn into a flag. `--q=`
// finds a chat by its title and by the question and answer of every turn, ignoring ASCII case.

#include "companion/cli.h"

namespace tessomar_standin {

inline constexpr std::uint64_t kChatPageDefault = 30;

int chat_command(const Call& call);

}  // namespace tessomar_standin
