#pragma once
// The card in the editor as the studio shows it until the full card editor is drawn: the save
// banner above the text with its actions, the text input itself, and a status line. Drawn from
// `app.editor`; the save indicator is the toolbar's.

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace tessomar_desktop {

class App;
struct Palette;

class SaveView : public QWidget {
  Q_OBJECT
 public:
  SaveView(QWidget* parent, App& app);
  void render(App& app, const Palette& pal);

 private:
  QWidget* banner_;
  QLabel* banner_text_;
  QLabel* disk_excerpt_;
  // Every action of every banner; a pass shows those of the current state.
  std::array<QPushButton*, 7> actions_;
  QLabel* status_;
};

}  // namespace tessomar_desktop
