#pragma once
// The project lifecycle commands of the stand-in: finding the project a path belongs to, adopting a
// folder as a project (with its dry run) and releasing a project back to a plain folder.
//
//   open <path>                        {"path": root}: the nearest folder, from the path upwards,
//                                      that holds `.tessomar/project.yaml`
//   init <folder> --dry-run            the precheck record: files, bytes, folders, formats,
//                                      cloud_placeholders, already_project, over_limit
//   init <folder> [--progress] [--force]
//                                      adopts the folder; with --progress first {"event":"scanned",
//                                      "total":n}, then {"event":"card","done":k} as cards are read,
//                                      then {"event":"done", …}. A folder larger than a typical
//                                      work needs --force. Cancelling (killing the command) leaves
//                                      the folder as it was.
//   deinit <path> --yes                releases the project: its metadata and library entry go,
//                                      every other file stays
//
// Adopting, importing and releasing never work on one folder at the same time: each holds the
// folder's busy lock, and an adoption also a lock of its own in the data root before the folder
// has metadata to hold one in.

#include "companion/cli.h"

namespace tessomar_standin {

int open_command(const Call& call);
int init_command(const Call& call);
int deinit_command(const Call& call);

}  // namespace tessomar_standin
