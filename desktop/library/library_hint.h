#pragma once
// The one-line status of the library refresh under the home page and the projects page: loading,
// a load failure or stale rows, with the retry link.

#include <QWidget>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"

class QLabel;

namespace tessomar_desktop {

class App;

class LibraryHintRow : public QWidget {
  Q_OBJECT
 public:
  LibraryHintRow(QWidget* parent, App& app);
  // The row's look comes from the theme.
  void render(const App& app);

 private:
  QLabel* text_;
  ui::ClickLabel* retry_;
};

}  // namespace tessomar_desktop
