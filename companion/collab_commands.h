#pragma once
// The stand-in's shared rooms, on the room files of the data root's identity set and a relay that is
// a folder several data roots can share (`TESSOMAR_RELAY`):
//   --json --project <root> collab status        {"enabled","peers","collaborators":[{"name"}],
//                                                 "synced_at","online_action","room_unreadable"}
//   --json --project <root> collab enable        {"enabled":true,"room","created","relay"}
//   --json --project <root> collab invite --expires 24h
//                                                {"link","published","invite","expires_at_ms","relay"};
//                                                a relay that cannot be reached: exit 1 with
//                                                {"error":{"code":"collab.invite_unpublished",…},
//                                                 "link",…,"published":false}
//   --json --project <root> collab remove --member <id>          {"removed": <id>}
//   --json --project <root> collab revoke --invite=<id>          {"revoked": <id>}: an invite not
//                                                used yet is withdrawn (`collab.no_invite` otherwise)
//   --json --project <root> collab sync [--allow-empty]
//                                                {"synced":true,"emptied","trashed","unknown",
//                                                 "baseline_warning"}
//   --json collab link-info -                    the link on stdin; {"room","relay","self_hosted"}
//   --json --project <root> collab host | join | join -          streams (collab_session.h)
// Failures are `{"error":{"code","message"}}` with exit 1 (2 for a wrong command line). Signed out
// (`auth logout`), enable, invite and the sessions are refused with `collab.no_login`.

#include "companion/cli.h"

namespace tessomar_standin {

int collab_command(const Call& call);

}  // namespace tessomar_standin
