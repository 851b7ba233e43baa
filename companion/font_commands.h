#pragma once
// The stand-in's font pack: the fonts of the catalog (export/fonts.h), which are the fonts the
// built-in layouts name, installed from the system's font packages (fonts-lxgw-wenkai,
// fonts-noto-cjk) into the data root's fonts folder, which the typesetting hands to Typst and the
// prose font is registered from. The packages' files are looked for under $TESSOMAR_FONT_SOURCE
// when it is set (a folder laid out like /usr/share/fonts), else under /usr/share/fonts. Neither
// command reads standard input.
//
//   --json font list
//       [{"id", "name", "family", "category", "installed"}…] in the catalog's order. A font is
//       installed when every one of its files is in the fonts folder with the size of its source
//       file (any size when the source is gone). Only file sizes are looked at, so the answer is
//       quick even for the large CJK files.
//   --json font download --all [--force]
//       Copies the files of every font not yet installed (every font with --force) into the fonts
//       folder, each through a temporary file renamed into place when whole, so `font list`
//       counts a font only once it is usable: a `font list` during the download shows the count
//       grow. Progress goes to standard error, one line per font. Answers
//       {"installed": [ids copied], "already": [ids left as they were]} when every font is in place.
//
// Errors (exit 1; the usual error object on standard output):
//   usage.bad_arguments (exit 2)  anything but `list`, or `download` without --all
//   font.busy                     another download of the pack runs
//   font.source_missing           a font's files are not on this machine (names the package to
//                                 install); the fonts that could be copied are installed
//   font.store_failed             the fonts folder could not be written

#include "companion/cli.h"

namespace tessomar_standin {

int font_command(const Call& call);

}  // namespace tessomar_standin
