#pragma once
// The start-up marker: a file in the data root holding the process id of the instance that is
// opening a project at start-up, locked (flock) by it until that open has finished. A start that
// finds an unlocked marker whose writer is gone knows the previous start-up open never finished.
// The functions are process-wide and may run on any thread; every file error is silent.

#include <filesystem>

namespace tessomar_desktop::session {

// `<data root>/startup_opening`.
std::filesystem::path marker_path();

// Writes this process's id into the marker and holds it locked; when another process holds the
// lock this process does not hold the marker.
void write_marker(const std::filesystem::path& marker);

// Whether the marker's writer is still at work: the marker is locked, or it names a live process.
// A text that is not a number, and a process id of 0 or below (which would probe a process group or
// every process), count as gone.
bool marker_holder_alive(const std::filesystem::path& marker);

// Releases and removes the marker when this process holds it; otherwise does nothing.
void clear_marker_if_ours();

// Whether this process holds a marker.
bool marker_held();

}  // namespace tessomar_desktop::session
