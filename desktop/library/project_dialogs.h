#pragma once
// The window-level dialogs of one library project and of the trash: the project settings dialog,
// the confirmation of moving a project to the trash and the confirmation of a permanent deletion.
// Each is drawn while its state is present, on any screen; clicks inside a box never reach its
// scrim, so clicking an input or a pill never closes a dialog and drops the edit.

#include <array>

#include "desktop/components/lifecycle_dialog.h"

namespace tessomar_desktop {

namespace ui {
class ClickLabel;
}

class ProjectSettingsDialog : public LifecycleDialog {
  Q_OBJECT
 public:
  ProjectSettingsDialog(QWidget* root, App& app);
  void render(const App& app);

 private:
  std::array<QLabel*, 3> labels_;
  std::array<ui::ClickLabel*, 3> pills_;
  QPushButton* cancel_;
  QPushButton* save_;
};

class ProjectDeleteDialog : public LifecycleDialog {
  Q_OBJECT
 public:
  ProjectDeleteDialog(QWidget* root, App& app);
  void render(const App& app);

 private:
  QLabel* text_;
  QPushButton* cancel_;
  ui::ClickLabel* confirm_;
};

class TrashPurgeDialog : public LifecycleDialog {
  Q_OBJECT
 public:
  TrashPurgeDialog(QWidget* root, App& app);
  void render(const App& app);

 private:
  QLabel* text_;
  QPushButton* cancel_;
  ui::ClickLabel* confirm_;
};

}  // namespace tessomar_desktop
