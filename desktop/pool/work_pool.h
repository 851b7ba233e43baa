#pragma once
// The pool the window's background work runs on: reading and listing a project, freeing a replaced
// one, saves, highlighting. Not Qt's global pool: the raster engine splits a tall translucent fill
// (a scroll bar's handle, a side panel's border) across that one and waits for the pieces inside
// the paint, so a long task of ours there held the window's paint until a thread came free.

#include <QThreadPool>

namespace tessomar_desktop {

// Made on first use; the application waits for its tasks as it ends, as Qt waits for its own pool's.
QThreadPool& work_pool();

}  // namespace tessomar_desktop
