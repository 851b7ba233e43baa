#pragma once
// The card editor's history panel: a small floating card at the top right of the editor while the
// studio overlay is the history panel. It tells whether the card's last edits reached the disk and
// shows the card's version timeline: the moments with a revert button each, the note and the
// keep-this-moment button, what the last manual save left out, or the note that offers turning the
// timeline on (in the author's own repository, with consent); while the companion refuses the
// history, why and where, with a button that tries again. It draws from `app.timeline()` and
// `app.save()` and starts the timeline's operations; it keeps no state of its own.

#include <QPointer>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessomar_desktop {

class App;
struct Palette;

namespace ui {
class ClickLabel;
class ElidedLabel;
}

class HistoryPanel : public QWidget {
  Q_OBJECT
 public:
  HistoryPanel(QWidget* parent, App& app);
  // Draws the panel, with the clock read once for every time text of the pass.
  void render(const App& app, const Palette& pal);
  // Gives the panel the height its column asks for, up to its greatest height and the room below
  // where it hangs.
  void fit();

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  struct Row {
    QWidget* row;
    QLabel* dot;
    QLabel* time;
    ui::ElidedLabel* message;
    QLabel* ago;
    ui::ClickLabel* revert;
    QGridLayout* grid;
    // The revert button stands on a line of its own under the texts.
    bool revert_below;
  };
  // Puts the row's revert button beside its texts when both fit the list's width, else under them.
  void place_revert(Row& row);
  Row& row_at(std::size_t i);

  QLabel* title_;
  QLabel* autosave_;
  QLabel* explanation_;
  ui::ClickLabel* accept_outer_;
  ui::ClickLabel* enable_;
  // Reads the timeline again while the companion refuses the history.
  ui::ClickLabel* retry_;
  QWidget* on_;
  ui::ClickLabel* keep_now_;
  QWidget* divider_;
  QLabel* empty_hint_;
  QScrollArea* list_scroll_;
  QWidget* list_;
  QVBoxLayout* list_column_;
  std::vector<Row> rows_;
  QLabel* revert_is_safe_;
  QLabel* truncated_;
  QScrollArea* skipped_scroll_;
  QLabel* skipped_title_;
  QLabel* skipped_lines_;
};

}  // namespace tessomar_desktop
