#pragma once
// The one main window: 1240×820 centred, at least 720×480, titled by "brand.title". Building it
// creates `App`, records it as the application's `App`, and wraps it in the root view, which a
// render pass redraws whenever `App` asks for one.
//
// The window never closes itself: its close button hides the application when a tray exists, and
// otherwise asks the quit path.

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "desktop/look/layout_prefs.h"

namespace tessomar_desktop {

class App;
class RootView;

inline constexpr int kWindowWidth = 1240;
inline constexpr int kWindowHeight = 820;
inline constexpr int kWindowMinWidth = 720;
inline constexpr int kWindowMinHeight = 480;
// How long work asked for the window's first frame waits for a window the system does not expose.
inline constexpr int kFirstFrameWaitMs = 2000;

// The window at its usual size on a screen's available area: centred and wholly inside the area
// when it fits, else from the area's top left.
QRect centred_in(const QRect& area);

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow(const QString& title, PrefGet prefs);
  ~MainWindow() override;

  App& app() { return *app_; }
  RootView& root() { return *root_; }

  // Runs `task` on the UI thread once the window has drawn its first frame, after the render pass
  // that follows it (see `App::after_next_draw`); at once after such a pass when that frame is
  // already drawn. Creates the window's native handle when it has none yet. A window not exposed
  // within `kFirstFrameWaitMs` runs them all the same. Tasks still waiting when the window goes are
  // dropped unrun.
  void after_first_frame(std::function<void()> task);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  RootView* root_;
  std::unique_ptr<App> app_;
  // Hands the work waiting for the first frame on, once.
  void first_frame_seen();
  bool first_frame_drawn_ = false;
  std::vector<std::function<void()>> after_first_frame_;
};

}  // namespace tessomar_desktop
