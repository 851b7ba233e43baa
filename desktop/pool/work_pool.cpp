#include "desktop/pool/work_pool.h"

#include <QCoreApplication>

namespace tessomar_desktop {

QThreadPool& work_pool() {
  static QThreadPool* const pool = [] {
    // A task's answer is handed to the application object: the wait comes while that still stands.
    if (QCoreApplication::instance() != nullptr) {
      qAddPostRoutine([] {
        work_pool().waitForDone();
        (void)wait_for_own_threads(kDrainLimit);
      });
    }
    return new QThreadPool;
  }();
  return *pool;
}

}  // namespace tessomar_desktop
