#pragma once
// The stand-in's import into a project:
//
//   --project <root> import [--progress] [--to <folder id>] [--] <path>...
//
// Brings outside files in as cards and folders as folders, into the project's top level or the
// folder `--to` names. Markdown, plain-text and Typst files come in as they are; texts in another
// encoding (UTF-16, GB18030, UTF-8 with a byte-order mark) are converted to UTF-8, and the longer
// Markdown and plain-text extensions (.markdown, .text, ...) become md and txt. Everything else is
// listed as skipped with its reason; hidden entries inside a folder are left out. Names are made
// safe and unique beside what the destination already holds; nothing there is ever replaced.
//
// With --progress each item handled gives a line {"event":"item","src":…,"status":…}. The last
// line is always {"event":"done","items":[…]}, one record per item (src, dest, id, status, reason,
// folder, needs_attention). Killing the command keeps what was already imported; files written but
// not yet made durable are dropped, never left half-written under a card's name.

#include "companion/cli.h"

namespace tessomar_standin {

int import_command(const Call& call);

}  // namespace tessomar_standin
