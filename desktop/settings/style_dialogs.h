#pragma once
// The dialogs that make or change a typesetting style. The new-style dialog ("paper-new-close",
// "paper-new-save", the way over "paper-ai-style") and the edit dialog of one style
// ("paper-edit-close", "paper-edit-save"; its key shows as "paper-edit-key" and cannot change) show
// over the settings page only; leaving the page hides them and coming back shows them as they were. The one-sentence dialog ("paper-ai-close",
// "paper-ai-go", the base chips "paper-ai-base-<layout>") shows on every screen while signed in and
// answers Escape. Neither closes on a scrim click; while a save or generation runs their controls
// do nothing.

#include <QWidget>

#include <array>

#include "desktop/components/modal.h"
#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
class ModalErrorRow;
}  // namespace ui

class NewStyleDialogView : public ui::ModalView {
  Q_OBJECT
 public:
  NewStyleDialogView(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  QLabel* title_;
  QLabel* blurb_;
  QLabel* key_label_;
  QLabel* name_label_;
  QLabel* rules_label_;
  ui::ModalErrorRow* error_;
  ui::ClickLabel* to_ai_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* save_;
};

class EditStyleDialogView : public ui::ModalView {
  Q_OBJECT
 public:
  EditStyleDialogView(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  QLabel* title_;
  QLabel* blurb_;
  QLabel* key_label_;
  QLabel* key_;
  QLabel* name_label_;
  QLabel* rules_label_;
  ui::ModalErrorRow* error_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* save_;
};

class AiStyleDialogView : public ui::ModalView {
  Q_OBJECT
 public:
  AiStyleDialogView(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  QLabel* title_;
  QLabel* blurb_;
  QLabel* prompt_label_;
  QLabel* based_label_;
  std::array<ui::ClickLabel*, 4> bases_{};
  ui::ModalErrorRow* error_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* go_;
};

}  // namespace tessomar_desktop
