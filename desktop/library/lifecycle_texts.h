#pragma once
// What the adoption and release dialogs show of a folder and a run, worked out without widgets.

#include <cstdint>
#include <map>
#include <string>

namespace tessomar_desktop::library {

// The formats of a precheck as the summary shows them: each format and its count in ascending
// order of format, joined by " / " ("md 12 / txt 3"); empty for no format.
std::string formats_text(const std::map<std::string, std::uint64_t>& formats);

// The name a dialog shows for a folder: its last component with invalid bytes replaced, or the
// whole path when it has none (the file-system root).
std::string folder_name(const std::string& path);

// How full the progress bar is drawn, from 0 to 1: full when nothing is counted yet and never past
// full when the run reports more than it counted.
double progress_fraction(std::uint64_t done, std::uint64_t total);

}  // namespace tessomar_desktop::library
