#pragma once
// Records the stand-in reads out of one project (`--project <root>` before the command):
//
//   projects stats         {"chars","cards","folders","uncounted","unreadable"}: the project's size
//                          figures as its tree records them, a card file the reader refuses (a
//                          link out of the project, no regular file, too large) among the unreadable
//   show [--] <card id>    {"id","title","kind","format","body"}: a card's text as the editor reads
//                          it (a folder's own text for a folder)
//
// Both open the project read-only: they never write its tree, whoever else has it open.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "companion/cli.h"
#include "project/project.h"

namespace tessomar_standin {

// The project named by `--project`, opened read-only; on failure also the failure to print.
tessomar_common::Result<tessomar_project::Project> open_named(const Call& call, std::string_view command, Failure& failure);

// A card whose text could not be read: the reader refused its file or found it gone.
struct RefusedCard {
  std::string id;
  std::string title;
  std::string why;
};
// Of listed cards, those whose listing gave no text because their file could not be read.
std::vector<RefusedCard> refused_cards(const tessomar_project::Project& project,
                                       const std::vector<tessomar_project::model::Card>& cards);

int projects_stats_command(const Call& call);
int show_command(const Call& call);

}  // namespace tessomar_standin
