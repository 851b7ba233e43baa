#pragma once
// The export dialog over the studio: the format, and under "More options" the scope, the PDF
// layout and the folder the export goes to; Cancel and Export below. Each control is a Tab stop
// that Enter and Space work as a click does, so the window's focus ring shows which one has the
// keyboard.

#include <QWidget>

#include <array>
#include <string>

#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;
class OverlayFrame;

namespace ui {
class ClickLabel;
}

class ExportDialog : public QWidget {
  Q_OBJECT
 public:
  ExportDialog(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  OverlayFrame* frame_;
  QLabel* title_;
  QWidget* formats_;
  std::array<ui::ClickLabel*, 4> format_buttons_{};
  QLabel* hint_;
  ui::ClickLabel* more_;
  QWidget* options_;
  QLabel* scope_heading_;
  ui::ClickLabel* scope_whole_;
  ui::ClickLabel* scope_card_;
  std::string scope_card_id_;
  QLabel* layout_heading_;
  std::array<ui::ClickLabel*, 4> layouts_{};
  QLabel* dest_heading_;
  QLabel* dest_path_;
  ui::ClickLabel* dest_pick_;
  QWidget* buttons_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* do_;
};

}  // namespace tessomar_desktop
