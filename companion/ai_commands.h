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
// Long cards, in parts:
//   ai capabilities     (without --json) {"version": 1, "capabilities": {"check": {"inputMax"}, "coach": …,
//                       "analyze": …, "typeset": {"inputMax", "hintMax"}}}, limits in characters
//   --json ai segment --for <check|coach|analyze>    the card on standard input; its plan:
//                       {"planFingerprint", "steps": [{"kind", "start", "end"}…], "estMaxBillableTokens"}
//   --json [--project <root>] ai <check|coach|analyze> [--card <id>] --ndjson --file <path> --plan-fp <fp>
//                       the card read from the file; one JSON line per event: "plan" (its
//                       fingerprint, which must be <fp>, else the error ai.plan_mismatch), a
//                       "step_completed" per part (billedTokens, snapshot {data, envelope},
//                       envelope, coveredRanges), then "completed" with the whole data. Standard
//                       input is held open and never written: its end asks to stop, answered after
//                       the part under way by "cancelled" with what was made so far.
//
// The check always answers from the local checker (insight/proofread.h). The author's rule sets
// in effect (the rule assets that are not pending, unscoped or scoped to the project's work) hold
// back the findings of the check and of polishing they forbid. Polishing, analysis and typesetting
// ask the local engine (companion/local_engine.h) when it is set up and running, else answer
// offline by fixed rules. Typesetting compiles what it answers with the typesetting of a Typst
// card; the engine gets up to three passes to give Typst that compiles.

#include "companion/cli.h"

namespace tessomar_standin {

// `ai check`, `ai coach`, `ai analyze`, `ai typeset`, `ai capabilities` or `ai segment`.
int ai_command(const Call& call);

// Whether the call is a streamed run, whose standard input stays open as its stop signal and is
// never read ahead.
bool holds_input_open(const std::vector<std::string>& args);

}  // namespace tessomar_standin
