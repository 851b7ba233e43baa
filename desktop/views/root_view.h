#pragma once
// The root frame of the window. Each render pass first keeps the keyboard focus sensible (gives it
// back after the card menu or an overlay closes, falls back to the root when nothing has it) and
// hands what it measured (its width, the display's scale) to the features that follow it; then it shows the shell for a
// signed-in author or the sign-in page in its place; then it shows, hides and stacks the overlays
// in the order the features' surfaces stack, a later one above an earlier one, and draws the
// features' windows of their own, which show and place themselves.

#include <QColor>
#include <QWidget>

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

namespace ui {
class FocusRing;
}

class App;
class LoginPage;
class ShellView;
struct OwnWindow;
struct Surface;
class ToastBar;

class RootView : public QWidget {
  Q_OBJECT
 public:
  RootView(QWidget* parent, App& app);
  // One render pass: first what the window measures and where its keyboard went go to the features
  // (`measure`), then every view draws from their state, read-only (`render`).
  void pass(App& app);
  void render(const App& app);
  // The steps that warm the window's pages up ahead of their first show; asking for them makes
  // the studio's page, which the start leaves unmade.
  std::vector<std::function<void()>> warm_up_steps(App& app);

  ui::FocusRing& focus_ring() const { return *focus_ring_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void measure(App& app);
  // Makes the widget of `surface`, marked as owning the keyboard while it shows when it takes it.
  QWidget* make(const Surface& surface, App& app);
  void layout_overlays();
  void make_wanted_overlays(const App& app);

  // The window the surfaces are made for.
  App& ops_;
  ShellView* shell_;
  ui::FocusRing* focus_ring_;
  LoginPage* login_;
  ToastBar* toast_;
  // The widget of each window of its own, made with the root.
  std::vector<std::pair<const OwnWindow*, QWidget*>> own_windows_;
  // The widget of each surface made so far.
  std::unordered_map<const Surface*, QWidget*> made_;
  // The window's background, the theme's page colour.
  QColor background_;
};

}  // namespace tessomar_desktop
