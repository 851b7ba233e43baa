#pragma once
// The stand-in's side of reviewing AI suggestions:
//   --json ai apply-spans
//       stdin {"version": 1, "body", "spans": [{"start", "end", "orig", "advice"}…]} with ranges in
//       code points of the body, in order; answers the edit plan {"version": 1, "body", "ranges":
//       [{"start", "end"}…]} computed by the span edit checker (insight/span_edits.h), so it is
//       exactly what the application checks it against. A span whose range or text does not fit
//       is refused with the checker's sentence.
//   --json --project <root> record decide
//       stdin {"events": [{"event_id", "kind", "suggestion", "clicked_ms", "rule"?}…]}: the
//       author's decisions, appended to the project's revision log in the data root (one file per
//       work, by the id in project.yaml) and flushed to disk; answers {"results": [{"state":
//       "durable"}…]}, one per event, or refuses the whole request when one event is malformed.
//   --json prefs never [--work=<id>] [--becomes=<advice>] -- <wording>
//       Stores a never-again rule in the rule set "never-again" of the work (unscoped without
//       --work): never change the wording into the advice, or never touch it without --becomes.
//       Later check and polish runs of that work hold back what it forbids. Answers {"rule_id",
//       "slug", "范围"?}; the same rule again answers the stored rule's id.

#include "companion/cli.h"

namespace tessomar_standin {

int apply_spans_command(const Call& call);
int record_decide_command(const Call& call);
int prefs_never_command(const Call& call);

}  // namespace tessomar_standin
