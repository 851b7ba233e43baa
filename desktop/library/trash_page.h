#pragma once
// The trash page: the projects in the projects-root trash and, while a project is open, the cards
// of its card trash, five rows a page each, every row with its restore and permanent-delete
// buttons and every list with its empty button; an empty state that leads back to writing when
// there is nothing. It keeps no state; the lists are rebuilt only when what they show changed.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "desktop/components/colours.h"
#include "desktop/components/drawn_from.h"

class QVBoxLayout;

namespace tessomar_desktop {

class App;

// What the page's title counts: the trashed projects, and the cards only while a project is open.
std::size_t trash_total(const App& app);

class TrashPage : public QWidget {
  Q_OBJECT
 public:
  TrashPage(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  // Makes the lists afresh in a new content widget in place of the last.
  void build(const App& app, const Palette& pal);
  // The window this view's controls act on.
  QPointer<App> owner_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  // What the lists were drawn from.
  ui::DrawnFrom drawn_;
};

}  // namespace tessomar_desktop
