#pragma once
// The author's typesetting styles on the typesetting side: the AI-made style, and the layout a
// PDF export or book preview names, which may be one of the author's styles. Styles are kept,
// listed and deleted by the `prefs` group (prefs_commands.h, kind `style`), which screens their
// rules when they are stored.
//
//   --json prefs ai [--based-on <book|manuscript|academic|essay>] -- <description>
//       The description goes after "--" (or as --description=<text>), so no text of the author's can
//       turn into an option. The local engine (engine.json) adapts the base layout (the default
//       layout when none is given) to the description; its rules must pass the style screening and
//       compile, with one more try when they do not. The result is stored as a new style of the
//       author's (kind style, origin "ai", a new key "ai-" and eight hex digits, named "AI·" and the
//       start of the description, the description kept as its reason). When the engine's rules
//       still do not pass, the base layout itself is stored and "fallback" is true.
//       {"slug", "name", "fallback", "engine": "local", "service": "local:<model>",
//        "quota": {"billedTokens": n}?}
//
// Errors (exit 1; the usual error object on standard output, with "engine", "service" and "quota"
// beside it once the engine was asked):
//   usage.bad_arguments (exit 2)  no description, a blank one, more than 500 characters, or an
//                                 unknown base
//   ai.engine_settings            engine.json cannot be used
//   ai.no_engine                  no engine.json, or nothing answers at its address (the message
//                                 tells how to set one up)
//   ai.engine_failed, ai.engine_timeout   the engine failed
//   prefs.store_failed            the style could not be stored
//
// A layout named by an export: a built-in layout; else the author's style of that key, whose rules
// are screened again and come after the default layout's set-up; else, for a key that follows the
// key rule but names no style (a deleted one), the default layout with a notice saying so.

#include <optional>
#include <string>

#include "companion/cli.h"

namespace tessomar_standin {

int prefs_ai_command(const Call& call);

struct ResolvedLayout {
  std::string preamble;
  std::optional<std::string> notice;  // why the layout asked for was not used
  // The name of the author's own style in use, as its list shows it; empty for a built-in layout.
  std::string style = {};
};
// The layout `slug` names (the default layout when absent or empty); none with `failure` set when
// the key is not a key or the style's rules do not pass the screening.
std::optional<ResolvedLayout> resolve_layout(const std::optional<std::string>& slug, Failure& failure);

}  // namespace tessomar_standin
