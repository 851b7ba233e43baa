#pragma once
// The stand-in's preference assets (styles, prompts, rule sets, references), kept in the
// per-profile store's preference table, one asset per (kind, scope, slug):
//   --json prefs list [<kind>]
//       {"kinds": [{"kind", "name", "items": [asset…], "hard"}…]}: the four kinds in the order
//       style, prompt, rule, reference (only <kind> when given), each asset as
//       {"kind", "slug", "name", "content", "targets", "why", "origin"} followed by "待处理" (the
//       reason it is not in effect yet) and "范围" (the work it is scoped to) only when it has them.
//       Assets come by slug, an unscoped one before its scoped namesakes.
//   --json prefs add <kind> <slug> [--name <name>] [--force] [--work <scope>]   content on stdin
//       The content must pass its kind's check (blank content never does). A new asset is the author's
//       own (origin "user"); an existing one of the same kind, scope and slug is refused unless
//       --force, and is then overwritten (name only when --name is given) and put in effect.
//       {"kind", "slug", "name", "范围"?, "replaced": bool}
//   --json prefs remove <kind> <slug>
//       Removes the asset of that kind and slug that the listing shows first.
//       {"kind", "slug", "范围"?, "removed": 1}
//   --json prefs ai [--based-on <layout>] -- <description>
//       The AI-made typesetting style (style_commands.h).
//   --json prefs never [--work=<id>] [--becomes=<advice>] -- <wording>
//       A never-again rule of the AI panel (review_commands.h).
// Kinds are the four names, slugs follow the identifier rule and scopes the scope rule of
// workspace/preferences.h; the values may also be given as --name=<name>, --work=<scope> and after
// "--", so no name or slug can turn into a flag.

#include "companion/cli.h"

namespace tessomar_standin {

int prefs_command(const Call& call);

}  // namespace tessomar_standin
