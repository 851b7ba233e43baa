#pragma once
// The projects page: the library as tiles, twelve a page, with the search field, the sort order,
// the needs-checking filter, the pager and the status line of the library refresh; once the cloud
// catalog has been read or failed, the entry, the notices and the tiles' badges that a feature above
// the library adds. The tiles are rebuilt only when what they show changed.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

#include "desktop/components/colours.h"
#include "desktop/components/drawn_from.h"
#include "desktop/library/library_state.h"

class QLabel;
class QLayout;
class QPushButton;

namespace tessomar_desktop {

class App;
class BatchBar;
class LibraryHintRow;
namespace ui {
class FlowLayout;
class Pager;
}  // namespace ui

// A part of the projects page that a feature above the library makes where the page asks for it and
// draws with the page. The page shows it only once the cloud catalog has been read or failed.
class ProjectsPagePart : public QWidget {
 public:
  using QWidget::QWidget;
  // Draws it from the features' state; whether it has anything to show.
  virtual bool render(const App& app, const Palette& pal) = 0;
};

// A tile of the projects page as the page draws it.
struct ProjectTile {
  // What a click on it carries.
  TileClick click;
  std::string title;
  // What its widgets' object names end in: its project's folder, else its book's lineage.
  QString key;
};

// What a feature above the library adds to the projects page; a part left empty is not there.
struct ProjectsPageParts {
  // The entry in the toolbar between the sort order and the trash, and the notices under the
  // toolbar, each made once when the page is.
  ProjectsPagePart* (*entry)(QWidget* parent, App& app) = nullptr;
  ProjectsPagePart* (*notices)(QWidget* parent, App& app) = nullptr;
  // The badge at the top left of a tile, made whenever the tiles are drawn.
  QWidget* (*tile_badge)(QWidget* tile, const App& app, QPointer<App> owner, const ProjectTile& t,
                         const Palette& pal) = nullptr;
  // What a plain click on a tile carries out; without it, the library's own part alone (opening
  // the project).
  void (*click_tile)(App& app, const TileClick& click) = nullptr;
  // What the badges are drawn from besides the library, the language and the palette.
  void (*tiles_drawn_from)(const App& app, ui::DrawnFrom& from) = nullptr;
};

class ProjectsPage : public QWidget {
  Q_OBJECT
 public:
  // `parts`: what a feature above the library adds (the backup's entry, its notices and the tiles'
  // badges).
  ProjectsPage(QWidget* parent, App& app, ProjectsPageParts parts);
  void render(const App& app, const Palette& pal);

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  ProjectsPageParts parts_;
  // The constructor's steps for the page's top, each laying out its part, connecting its controls
  // to the features' operations and returning the part for the page's column: the two actions, the
  // attention filter's row, and the toolbar with the search, the sort, the added entry and the trash.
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
  ProjectsPagePart* entry_;
  QPushButton* trash_;
  ProjectsPagePart* notices_ = nullptr;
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
