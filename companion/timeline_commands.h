#pragma once
// The `version` command group: the project's version timeline (timeline_store.h). Forms:
//   --project <root> version status
//   --project <root> version log [--page-size <n>] [--path <card>]
//   --project <root> version enable [--accept-outer]
//   --project <root> version save -m <note> [--path <card> --stdin] [--auto]
//   --project <root> version restore --at <moment id> --path <card>
//   --project <root> version migrate --drop-originals
// A value may also be written `--path=<card>` (`-m=<note>`, ...), the only form for a value that
// begins with "-". With `--stdin` the card's text is the whole standard input, byte for byte.
// Every verb answers one JSON object on standard output, or the error object of cli.h. A history
// that may be sound but could not be opened now (a link or no folder at `.tessomar`, its `history`
// or its `objects`, or an error of the system) fails every verb with `version.history_refused` and
// a `refused` object beside the error: {"path": <place to look at, relative to the project>,
// "why": "link" | "not_folder" | "system", "reason": <phrase>}. Nothing is followed, moved or removed.

#include "companion/cli.h"

namespace tessomar_standin {

// Runs a call whose first word is `version`, followed by a verb.
int run_timeline(const Call& call);

}  // namespace tessomar_standin
