#pragma once
// A private home, data root and runtime folder for one Qt test, and a window with its `App`.

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/app/app.h"
#include "desktop/pool/work_pool.h"
#include "desktop/main/assembly.h"
#include "desktop/tests/state_access.h"

namespace tsm_desktop_test {

struct QtEnv {
  tsm_test::TempDir tmp;
  tsm_test::EnvScope env{{"HOME", (tmp / "home").string()},
                         {"TESSOMAR_ROOT", (tmp / "root").string()},
                         {"XDG_RUNTIME_DIR", (tmp / "run").string()}};
  QtEnv() {
    std::filesystem::create_directories(tmp / "home");
    std::filesystem::create_directories(tmp / "run");
  }
};

using Prefs = std::map<std::string, std::string, std::less<>>;

inline tessomar_desktop::PrefGet prefs_from(Prefs prefs) {
  return [prefs = std::move(prefs)](std::string_view key) -> std::optional<std::string> {
    auto it = prefs.find(key);
    if (it == prefs.end()) return std::nullopt;
    return it->second;
  };
}

// Lets the work on the window's pool finish and takes in its results, and so on until none is left;
// work on threads of their own goes on (a case that keeps a companion call under way on purpose).
inline void finish_pool_work() {
  do {
    tessomar_desktop::work_pool().waitForDone();
    QCoreApplication::processEvents();
  } while (!tessomar_desktop::work_pool().waitForDone(0));
}

// How long the tests wait for background work that has threads of its own before they call it stuck.
inline constexpr std::chrono::minutes kOwnThreadsBound{2};

// Lets the window's background work (the pool's and the threads of their own) finish and takes in
// its results, and so on until none is left: what a test asserts afterwards no longer hangs on how
// long that work took. A thread that is still at work after `kOwnThreadsBound` fails the test.
inline void finish_background_work() {
  do {
    tessomar_desktop::work_pool().waitForDone();
    if (!tessomar_desktop::wait_for_own_threads(kOwnThreadsBound)) {
      ADD_FAILURE() << "background work on a thread of its own did not end";
      return;
    }
    QCoreApplication::processEvents();
  } while (!tessomar_desktop::work_pool().waitForDone(0) || tessomar_desktop::own_threads_running());
}

// Runs the shows a render pass queued: Qt shows a widget added to a shown layout by a queued call
// to the widget, so right after the pass it is not visible yet. Only the widgets' own queued calls
// are delivered: a background result waiting for the event loop stays waiting, rather than being
// taken in after the last pass and so never drawn.
inline void show_added_widgets(QWidget& window) {
  for (QWidget* widget : window.findChildren<QWidget*>()) QCoreApplication::sendPostedEvents(widget, QEvent::MetaCall);
}

// Types text the way a keyboard with an input method delivers it (QTest only types ASCII keys).
inline void type_text(QWidget* field, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
  }
}

// A picture of `widget` as it stands. To draw a window, Qt first sizes its hidden parts with their
// updates turned off, one widget at a time, and a widget made meanwhile (a row of the card tree,
// made as the tree is sized) keeps its updates off for good: every picture after such a one showed
// those rows blank. Turning the window's updates off and on again gives every widget the window's.
inline QPixmap picture_of(QWidget& widget) {
  QPixmap picture = widget.grab();
  QWidget* window = widget.window();
  window->setUpdatesEnabled(false);
  window->setUpdatesEnabled(true);
  return picture;
}

// A bare window and an `App` built on it; the `App` goes first.
struct AppOnWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::unique_ptr<tessomar_desktop::App> app;
  explicit AppOnWindow(Prefs prefs = {})
      : app(tessomar_desktop::build_app(window.get(), prefs_from(std::move(prefs)))) {}
  ~AppOnWindow() { app.reset(); }
};

// Logs "paint" at each paint it gets.
class PaintProbe : public QWidget {
 public:
  PaintProbe(QWidget* parent, std::vector<std::string>& log) : QWidget(parent), log_(log) {}

 protected:
  void paintEvent(QPaintEvent*) override { log_.push_back("paint"); }

 private:
  std::vector<std::string>& log_;
};

}  // namespace tsm_desktop_test
