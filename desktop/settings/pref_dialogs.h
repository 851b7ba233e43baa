#pragma once
// The dialogs over one preference asset, drawn above the settings page while their state is set:
// the detail of a card ("pd-close", "pd-edit" for assets other than rules, "pd-del"), the editor of
// an asset's name and content ("pref-edit-cancel", "pref-edit-save") and the confirmation of a
// deletion ("pref-del-cancel", "pref-del-go"). None answers Esc; each closes through its buttons.

#include <QWidget>

#include "desktop/components/modal.h"
#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
}  // namespace ui

class PrefDetailDialog : public ui::ModalView {
  Q_OBJECT
 public:
  PrefDetailDialog(QWidget* parent, App& app);
  // Whether the detail names an asset (and rule) still in the listing; nothing is drawn otherwise.
  static bool drawable(const App& app);
  void render(const App& app);

 private:
  QLabel* title_;
  QWidget* why_row_;
  QLabel* why_label_;
  QLabel* why_;
  QWidget* from_row_;
  QLabel* from_label_;
  QLabel* from_;
  QLabel* pending_;
  ui::ClickLabel* close_;
  ui::ClickLabel* edit_;
  ui::ClickLabel* delete_;
};

class PrefEditDialog : public ui::ModalView {
  Q_OBJECT
 public:
  PrefEditDialog(QWidget* parent, App& app);
  void render(const App& app);

 private:
  QLabel* title_;
  QLabel* activates_;
  QLabel* name_label_;
  QLabel* content_label_;
  QLabel* notice_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* save_;
};

class PrefDeleteDialog : public ui::ModalView {
  Q_OBJECT
 public:
  PrefDeleteDialog(QWidget* parent, App& app);
  void render(const App& app);

 private:
  QLabel* title_;
  QLabel* blurb_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* go_;
};

}  // namespace tessomar_desktop
