#pragma once
// The export dialog over the studio: the format, and under "More options" the scope, the PDF
// layout and the folder the export goes to; Cancel and Export below. Each control is a Tab stop
// that Enter and Space work as a click does, so the window's focus ring shows which one has the
// keyboard.

#include <QPointer>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "desktop/look/theme.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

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
  // Enter on a choice (a format, the scope, a layout) chooses it and exports.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The constructor's steps, top to bottom: each lays out one part of the box, connects its
  // controls to the export's operations and returns the part for the box's column.
  QWidget* build_formats();
  QWidget* build_more();
  QWidget* build_options();
  // The destination's heading, the folder it writes to and the control that picks another.
  void build_destination(QVBoxLayout* options);
  QWidget* build_buttons();
  OverlayFrame* frame_;
  QLabel* title_;
  QWidget* formats_;
  std::array<ui::ClickLabel*, 4> format_buttons_{};
  QLabel* hint_;
  ui::ClickLabel* more_;
  // The options scroll between "More options" and the buttons when the window is too low for them,
  // so Export stays in view.
  QScrollArea* options_scroll_;
  QWidget* options_;
  QLabel* scope_heading_;
  ui::ClickLabel* scope_whole_;
  ui::ClickLabel* scope_card_;
  std::string scope_card_id_;
  QLabel* layout_heading_;
  std::array<ui::ClickLabel*, 4> layouts_{};
  // The author's own styles after the built-in layouts, one row per style the export is offered;
  // rows are kept for reuse and the ones past the list hidden. `custom_slugs_` holds each shown
  // row's slug.
  QPointer<App> owner_;
  QVBoxLayout* options_column_ = nullptr;
  std::vector<ui::ClickLabel*> custom_;
  std::vector<std::string> custom_slugs_;
  void render_custom_styles(const App& app, const Palette& pal, bool pdf);
  // Gives the options' area the height of its rows, or what the window leaves the box for them.
  void fit_options();
  QLabel* dest_heading_;
  QLabel* dest_path_;
  ui::ClickLabel* dest_pick_;
  QWidget* buttons_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* do_;
};

}  // namespace tessomar_desktop
