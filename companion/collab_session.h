#pragma once
// Live room sessions: `collab host` (the owner's book), `collab join` (a member's book going online
// again) and `collab join -` (the first join, the invite link on standard input, into a join
// shell). Each runs until it is killed, printing one JSON event per line:
//   {"event":"phase","phase":"connecting|catching_up|online|offline|stopped","note":…,"said":…}
//                                     `note` in Chinese, `said` the same as a table phrase
//   {"event":"presence","member":<id>,"online":true|false}
//   {"event":"presence_name","member":<id>,"name":…}
//   {"event":"key_received"}          the host admitted this member; the room file is written
//   {"event":"host_absent"}           joining waits for the owner to come online
//   {"event":"waiting_for_peer"}      admitted, the owner has not put the book on the relay yet
//   {"event":"landed","entries":n,"skipped":[…]}   the book arrived in the join shell
//   {"event":"applied"}               a collaborator's change was written into the book
//   {"event":"not_applied","cards":[…],"why":{card:…},"waiting":{card:phrase}}  changes the book
//                                     could not take (`cards`), each with its reason in Chinese,
//                                     told once (again when the reason changes); `waiting` holds
//                                     every card that waits now with its reason as a table phrase,
//                                     and the event comes again, `cards` empty, when that changes
//   {"event":"kept_both","cards":[{"card","copy"}]} cards both sides changed at once: the card
//                                     holds the room's text (there first), and this book's text is
//                                     the new card `copy` beside it, which the room receives too
// A session that cannot go on prints a "stopped" phase carrying {"error":{"code","message"}} and
// exits with status 1: the account signed out (`collab.no_login`), no relay at all
// (`collab.no_relay`), another session on the book (`collab.session_active`), an unusable invite, a
// refused or evicted member. A relay folder that is not there (yet) is a relay that cannot be
// reached: the session says "offline" and keeps trying.

#include <filesystem>
#include <optional>
#include <string>

namespace tessomar_standin::collab {

// Runs the owner's session of `book`; the exit code.
int host_session(const std::filesystem::path& book, const std::string& name);
// Runs a member's session of `book`: with `link`, the first join into a join shell.
int join_session(const std::filesystem::path& book, const std::string& name, const std::optional<std::string>& link);

}  // namespace tessomar_standin::collab
