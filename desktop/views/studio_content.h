#pragma once
// The studio's content area: by mode, the wall of one folder, the card editor or the stitch view.
// The wall and the stitch view share the content header (a crumb line, a title that renames the
// folder or card it names, a rule below) over their own views.

#include <QWidget>

#include <optional>
#include <string>

#include "desktop/look/theme.h"

class QLabel;
class QStackedWidget;

namespace tessomar_desktop {

class App;
class CardEditor;
class CardWall;
class HistoryPanel;
class StitchView;

namespace ui {
class ClickLabel;
class EndsRow;
}  // namespace ui

class StudioContent : public QWidget {
  Q_OBJECT
 public:
  StudioContent(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // Where the rename input floats while a rename in the content title is pending.
  QWidget* rename_slot() const;
  // The body page's card editor.
  CardEditor* editor() const { return editor_; }
  // The stitch page's view of the book.
  StitchView* stitch() const { return stitch_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* header_;
  QWidget* header_column_;
  QLabel* crumb_;
  // The crumb's whole text; the label shows it cut to the header's width.
  QString crumb_text_;
  ui::EndsRow* header_row_ = nullptr;
  // The title: on the wall it renames the folder shown, in the stitch view the node stitched; the
  // top level and the whole work name nothing and cannot be clicked.
  ui::ClickLabel* title_;
  std::optional<std::string> title_node_;
  QWidget* rename_slot_;
  QStackedWidget* pages_;
  CardWall* wall_;
  QWidget* body_;
  CardEditor* editor_;
  StitchView* stitch_;
  // The timeline's panel, hanging from the history button of the card editor's header.
  HistoryPanel* history_;
  void place_history();
  void fit_crumb();
};

}  // namespace tessomar_desktop
