#pragma once
// Where the window's short background tasks run (reading and listing a project, freeing a replaced
// one, saves, highlighting): one pool. Not Qt's global pool: the raster engine splits
// a tall translucent fill (a scroll bar's handle, a side panel's border) across that one and waits
// for the pieces inside the paint, so a long task of ours there held the window's paint until a
// thread came free. Work that may block for long has threads of its own (desktop/pool/own_threads.h).

#include <QThreadPool>

#include "desktop/pool/own_threads.h"

namespace tessomar_desktop {

// Made on first use; the application waits for its tasks as it ends, as Qt waits for its own pool's,
// and gives the threads of their own `kDrainLimit` to end.
QThreadPool& work_pool();

}  // namespace tessomar_desktop
