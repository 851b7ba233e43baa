#pragma once
// The stand-in's one-shot AI runs of the AI panel; the card body (in canonical form) on standard
// input, one JSON object out:
//   --json [--project <root>] ai check [--card <id>]     suggestions of the proofreading checker
//   --json [--project <root>] ai coach                   polishing suggestions
//   --json [--project <root>] ai analyze                 rhythm, imagery and a style portrait
//   --json [--project <root>] ai typeset [--hint=<request>]   Typst source, compiled
// `--card` and `--hint` also take the `--card=<id>` form; a request that may begin with "-" must be
// sent as `--hint=<request>`.
//
// Suggestions: {"data": {"spans": [{"id", "start", "end", "advice", "why", "exemplar", "hardCut"}…],
// "blockedByRules": [{"original", "advice", "rule", "intent"}…]}} with ranges in code points of the
// body, ordered and never overlapping. Analysis: {"data": {"rhythm": {"sentences", "avgLen",
// "longRatio", "shortRatio"}, "imagery": [{"word", "system", "category", "count"}…],
// "styleSummary"}} (no rhythm for a body without sentences). Typesetting: {"compiled": true,
// "typst", "attempts"}. Every answer also says which engine answered ("engine": "checker",
// "offline" or "local") and, from the local engine, "service" ("local:<model>") and
// "quota": {"billedTokens"}; an offline answer carries a "notice" saying so.
//
// The check always answers from the local checker (insight/proofread.h). The author's rule sets
// in effect (the rule assets that are not pending, unscoped or scoped to the project's work) hold
// back the findings of the check and of polishing they forbid. Polishing, analysis and typesetting
// ask the local engine (companion/local_engine.h) when it is set up and running, else answer
// offline by fixed rules. Typesetting compiles what it answers with the typesetting of a Typst
// card; the engine gets up to three passes to give Typst that compiles.

#include "companion/cli.h"

namespace tessomar_standin {

// `ai check`, `ai coach`, `ai analyze` or `ai typeset`.
int ai_command(const Call& call);

}  // namespace tessomar_standin
