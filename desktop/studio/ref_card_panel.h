#pragma once
// The reference card beside the editor: its title (a button that opens the picker of another
// card), the close button, the picker, and the card's text drawn as Markdown, read-only.

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "desktop/look/theme.h"

class QLabel;
class QTextBrowser;
class QVBoxLayout;

namespace tessomar_desktop {

class App;
namespace ui {
class ClickLabel;
}

class RefCardPanel : public QWidget {
  Q_OBJECT
 public:
  RefCardPanel(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  ui::ClickLabel* switch_;
  QLabel* switch_title_;
  ui::ClickLabel* close_;
  QWidget* picker_;
  QVBoxLayout* picker_rows_;
  std::vector<ui::ClickLabel*> candidates_;
  std::vector<std::string> candidate_ids_;
  QLabel* no_candidates_;
  QTextBrowser* markdown_;
  QLabel* empty_;
  std::string shown_text_;
};

}  // namespace tessomar_desktop
