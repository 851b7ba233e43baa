#pragma once
// The studio's left sidebar: the project title with the new button, the tree filter (text input,
// status chips, the button that clears a status), the tool row, the project row, the card tree's
// row list or the empty state of a filtered tree, and the trash section at the bottom. Drawn from
// `App` every pass; every control calls an `App` operation.

#include <QWidget>

#include <array>

#include "desktop/look/theme.h"

class QLabel;
class QPushButton;

namespace tessomar_desktop {

class App;
class CardTreeList;
class SidebarTrashList;
namespace ui {
class ClickLabel;
class ElidedLabel;
}  // namespace ui

class Sidebar : public QWidget {
  Q_OBJECT
 public:
  Sidebar(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  CardTreeList* tree() const { return list_; }
  // The box the rename input floats over while a rename in the tree is pending and on screen.
  QWidget* rename_slot() const;

 private:
  // The constructor's steps, top to bottom: each lays out one part of the sidebar, connects its
  // controls to the features' operations and returns the part for the sidebar's column.
  QWidget* build_header(App& app);
  QWidget* build_filter(App& app);
  QWidget* build_chips(App& app);
  QWidget* build_clear_row(App& app);
  QWidget* build_tools(App& app);
  QWidget* build_root_row();
  QWidget* build_empty(App& app);
  QWidget* build_trash_header(App& app);
  void render_filter(const App& app);
  void render_tools(const App& app, const Palette& pal);
  void render_root_row(const App& app, const Palette& pal, bool filtered);
  void render_trash(const App& app, const Palette& pal);

  ui::ClickLabel* title_;
  ui::ClickLabel* new_;
  QPushButton* filter_toggle_;
  QWidget* chips_;
  std::array<ui::ClickLabel*, 6> chip_labels_{};
  QWidget* clear_row_;
  ui::ClickLabel* filter_clear_;
  ui::ClickLabel* import_;
  ui::ClickLabel* reveal_;
  ui::ClickLabel* fold_all_;
  ui::ClickLabel* refresh_;
  ui::ClickLabel* collapse_;
  QWidget* root_row_;
  QLabel* root_glyph_;
  QLabel* root_icon_;
  ui::ElidedLabel* root_title_;
  QWidget* root_rename_box_;
  QLabel* root_chip_;
  CardTreeList* list_;
  QWidget* empty_;
  QLabel* empty_text_;
  QPushButton* clear_empty_;
  QWidget* spacer_;
  ui::ClickLabel* trash_header_;
  QLabel* trash_glyph_;
  QLabel* trash_icon_;
  QLabel* trash_text_;
  QLabel* trash_badge_;
  QLabel* trash_empty_;
  SidebarTrashList* trash_items_;
};

}  // namespace tessomar_desktop
