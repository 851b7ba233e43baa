#pragma once
// The window-level dialogs of the project lifecycle: the confirmation of making a folder a project
// with what the dry run found, the progress of that run, the confirmation of releasing a project,
// and the progress of a move of the projects folder. Each is drawn while its state is present, on
// any screen; clicks inside a box never reach its scrim.

#include "desktop/components/lifecycle_dialog.h"
#include "desktop/look/theme.h"

class QLabel;
class QPushButton;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
}

class InitConfirmDialog : public LifecycleDialog {
  Q_OBJECT
 public:
  InitConfirmDialog(QWidget* root, App& app);
  void render(const App& app);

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
  void render(const App& app);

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
