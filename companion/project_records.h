#pragma once
// Records the stand-in reads out of one project (`--project <root>` before the command):
//
//   projects stats         {"chars","cards","folders","uncounted","unreadable"}: the project's size
//                          figures as its tree records them
//   show [--] <card id>    {"id","title","kind","format","body"}: a card's text as the editor reads
//                          it (a folder's own text for a folder)
//
// Both open the project read-only: they never write its tree, whoever else has it open.

#include "companion/cli.h"

namespace tessomar_standin {

int projects_stats_command(const Call& call);
int show_command(const Call& call);

}  // namespace tessomar_standin
