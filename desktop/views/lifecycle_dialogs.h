#pragma once
// The window-level dialogs of the project lifecycle: the confirmation of making a folder a project
// with what the dry run found, the progress of that run, the confirmation of releasing a project,
// and the progress of a move of the projects folder. Each is drawn while its state is present, on
// any screen; clicks inside a box never reach its scrim.

#include <QWidget>

#include <functional>

#include "desktop/components/progress_bar.h"
#include "desktop/look/theme.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
}

// A full-window scrim and a centred box at most 85 % of the window high: a heading, a body and a
// footer row of buttons at its right end. The box is as tall as its texts; on a window too low for
// them the body scrolls between the heading and the buttons, which stay in view.
class LifecycleDialog : public QWidget {
  Q_OBJECT
 public:
  LifecycleDialog(QWidget* root, const char* scrim_id, const char* box_id, const char* body_id, int width,
                  std::function<void()> on_scrim);
  QLabel* heading() const { return heading_; }
  QVBoxLayout* body() const { return body_; }
  QHBoxLayout* footer() const { return footer_; }
  // The heading's face and size, and the box's place; the box's colours are the theme sheet's.
  void render_frame(const Palette& pal, int heading_px);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place_box();
  QWidget* box_;
  QLabel* heading_;
  QScrollArea* scroll_;
  QVBoxLayout* body_;
  QHBoxLayout* footer_;
  int width_;
};

class InitConfirmDialog : public LifecycleDialog {
  Q_OBJECT
 public:
  InitConfirmDialog(QWidget* root, App& app);
  void render(const App& app, const Palette& pal);

 private:
  QLabel* summary_;
  QLabel* promise_;
  QLabel* cloud_;
  QLabel* over_limit_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

class InitProgressDialog : public LifecycleDialog {
  Q_OBJECT
 public:
  InitProgressDialog(QWidget* root, App& app);
  void render(const App& app, const Palette& pal);

 private:
  ProgressBar* bar_;
  QLabel* count_;
  QPushButton* cancel_;
};

class DeinitConfirmDialog : public LifecycleDialog {
  Q_OBJECT
 public:
  DeinitConfirmDialog(QWidget* root, App& app);
  void render(const App& app, const Palette& pal);

 private:
  QLabel* keeps_;
  QLabel* loses_;
  QPushButton* cancel_;
  ui::ClickLabel* confirm_;
};

// The move of the projects folder while it copies: which project of how many, and its cancel.
class StorageMoveDialog : public LifecycleDialog {
  Q_OBJECT
 public:
  StorageMoveDialog(QWidget* root, App& app);
  void render(const App& app, const Palette& pal);

 private:
  ProgressBar* bar_;
  QLabel* line_;
  QPushButton* cancel_;
};

}  // namespace tessomar_desktop
