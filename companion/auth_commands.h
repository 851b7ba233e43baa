#pragma once
// The stand-in's account: the system user's local account, signed in and out offline, with the
// device-code sign-in confirmed on this machine instead of in a browser.
//   [--json] auth status           {"logged_in":true,"email":…,"name":…,"local":true,"message":…}
//                                  or {"logged_in":false,"local":true,"message":…}
//   [--json] auth login --device   one JSON line per step:
//                                  {"stage":"pending","user_code":"BCDF-GHJK","verification_uri":…,
//                                   "verification_uri_complete":…,"expires_in":<seconds>}
//                                  then {"stage":"done"} (exit 0) or
//                                  {"stage":"error","code":…,"message":…} (exit 1)
//   [--json] auth approve <code>   confirms a waiting code as the author would in the browser:
//                                  {"approved":<code>} once the sign-in has taken it
//   [--json] auth logout           {"logged_in":false}
// The verification addresses are https with a host; the host is a reserved name that never
// resolves, since no account service exists here.
//
// State lives in the data root's folder `account/`. `signed-out` is the marker `auth logout` leaves
// and a confirmed device sign-in removes; without it the account is signed in. A waiting code is
// `device/<code>.pending`, locked by its sign-in for as long as that runs, so the record of a
// sign-in that was killed can be told abandoned. `auth approve` puts `<code>.approved` beside it and
// waits for the sign-in to let go of its lock; the sign-in removes the approval when it takes it,
// so an approval still there afterwards came too late and is refused.
//
// A code lives TESSOMAR_STANDIN_DEVICE_CODE_SECONDS seconds (default 900, at most 86400; 0 lets it
// expire right after the pending line, which is how tests reach the expiry).

#include "companion/cli.h"

namespace tessomar_standin {

// Whether the data root's account is signed in: false from `auth logout` until a device sign-in.
bool account_signed_in();

// `auth status`, `auth login`, `auth logout` and `auth approve`.
int auth_command(const Call& call);

}  // namespace tessomar_standin
