#pragma once
// The projects page: the library as tiles, twelve a page, with the search field, the sort order,
// the needs-checking filter, the cloud entry and notices (only once the catalog has been read or
// failed), the pager and the status line of the library refresh. The tiles are rebuilt only when
// what they show changed.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/drawn_from.h"

class QLabel;
class QLayout;
class QPushButton;

namespace tessomar_desktop {

class App;
class BatchBar;
class LibraryHintRow;
namespace ui {
class DismissibleNotice;
class FlowLayout;
class Pager;
}  // namespace ui

class ProjectsPage : public QWidget {
  Q_OBJECT
 public:
  ProjectsPage(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  // The constructor's steps for the page's top, each laying out its part, connecting its controls
  // to the features' operations and returning the part for the page's column: the two actions, the
  // attention filter's row, and the toolbar with the search, the sort, the cloud menu and the trash.
  QLayout* build_header();
  QWidget* build_attention();
  QWidget* build_toolbar(App& app);
  void render_tiles(const App& app, const Palette& pal, bool cloud_view);

  QPushButton* open_;
  QPushButton* new_;
  QWidget* attention_row_;
  QLabel* attention_text_;
  QPushButton* attention_on_;
  QPushButton* attention_off_;
  QWidget* toolbar_;
  QPushButton* sort_;
  ui::ClickLabel* cloud_;
  QPushButton* trash_;
  ui::DismissibleNotice* catalog_error_;
  ui::DismissibleNotice* download_error_;
  ui::DismissibleNotice* download_done_;
  QLabel* downloading_;
  ui::DismissibleNotice* receipt_;
  QLabel* keys_missing_;
  ui::DismissibleNotice* all_download_error_;
  QLabel* paused_;
  QWidget* tiles_;
  ui::FlowLayout* tiles_flow_;
  QLabel* empty_;
  BatchBar* batch_;
  ui::Pager* pager_;
  LibraryHintRow* hint_;
  // What the tiles were drawn from.
  ui::DrawnFrom tiles_drawn_;
};

}  // namespace tessomar_desktop
