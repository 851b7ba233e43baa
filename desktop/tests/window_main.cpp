// Qt tests need the application object before any widget exists; they run on the offscreen
// platform so no display is needed.
//
// The window tests run many cases in one process (each case builds its own window on its own data
// root), so what a case leaves in the process is put back after it: the interface language, where
// the companion is looked for, the tray's presence, background work still under way, events still
// queued, and the theme a case installed (its style sheet and palette), so that the next case sees
// the look the process started with, whatever case ran before it.

#include <QApplication>
#include <QPalette>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "desktop/app/globals.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"
#include "desktop/look/theme.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/pool/work_pool.h"

namespace {

// How long a case's background work on threads of their own may go on after the case.
constexpr std::chrono::minutes kOwnThreadsBound{2};

class ProcessReset : public ::testing::EmptyTestEventListener {
 public:
  ProcessReset() : palette_(QApplication::palette()), style_sheet_(qApp->styleSheet()) {}

 private:
  void OnTestEnd(const ::testing::TestInfo&) override {
    do {
      tessomar_desktop::work_pool().waitForDone();
      if (!tessomar_desktop::wait_for_own_threads(kOwnThreadsBound)) {
        ADD_FAILURE() << "background work on a thread of its own outlived its case";
        break;
      }
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    } while (!tessomar_desktop::work_pool().waitForDone(0) || tessomar_desktop::own_threads_running());
    i18n::EN = false;
    tessomar_desktop::jobs::set_companion_override({});
    tessomar_desktop::globals().tray_present = false;
    qApp->setStyleSheet(style_sheet_);
    tessomar_desktop::theme::remove_sheets();
    QApplication::setPalette(palette_);
  }

  const QPalette palette_;
  const QString style_sheet_;
};

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessReset);
  return RUN_ALL_TESTS();
}
