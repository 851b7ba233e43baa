// Qt tests need the application object before any widget exists; they run on the offscreen
// platform so no display is needed.
//
// The window tests run many cases in one process (each case builds its own window on its own data
// root), so what a case leaves in the process is put back after it: the interface language, where
// the companion is looked for, the tray's presence, background work still under way and events
// still queued.

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "desktop/app/globals.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"
#include "desktop/pool/work_pool.h"

namespace {

class ProcessReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    do {
      tessomar_desktop::work_pool().waitForDone();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    } while (!tessomar_desktop::work_pool().waitForDone(0));
    i18n::EN = false;
    tessomar_desktop::jobs::set_companion_override({});
    tessomar_desktop::globals().tray_present = false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessReset);
  return RUN_ALL_TESTS();
}
