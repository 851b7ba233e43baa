#pragma once
// The project opened last, remembered in the profile's store for the next start and the next
// sign-in. Opening the store and writing to it wait for the disk, so an open does not: the write
// runs on the pool.

#include <string>

namespace tessomar_desktop {
class App;
}  // namespace tessomar_desktop

namespace tessomar_desktop::session {

// Writes `root_text` as `last_project` in the background of `app`, into the store of the profile
// active now (a profile switch meanwhile does not carry it over). A write overtaken by a newer one
// is dropped, so the newest open is the one remembered.
void remember_last_project(App& app, std::string root_text);
// Waits until every write asked for so far has been made or dropped: a read of `last_project`
// after it sees the newest open.
void wait_for_last_project();

}  // namespace tessomar_desktop::session
