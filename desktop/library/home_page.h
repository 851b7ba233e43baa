#pragma once
// The home page: the title with the two actions of an empty library, the greeting bar with today's
// words and the quotation of the day, the hero card that leads back into writing, the library
// totals, the first five projects of the library and the status line of the library refresh. It
// keeps no state; the parts that depend on the library are rebuilt only when what they show
// changed.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/drawn_from.h"

class QLabel;
class QLayout;
class QPushButton;

namespace tessomar_desktop {

class App;
class LibraryHintRow;
namespace ui {
class ElidedLabel;
class FlowLayout;
}  // namespace ui

// An action of an empty library that a feature above the library carries out.
struct HomeAction {
  // The button's object name.
  const char* id = nullptr;
  // The key of its label in the text tables.
  const char* text = nullptr;
  std::function<void(App&)> run;
};

class HomePage : public QWidget {
  Q_OBJECT
 public:
  // `actions`: the actions of an empty library that features above the library carry out (joining a
  // shared book), shown in their order left of the page's own.
  HomePage(QWidget* parent, App& app, std::vector<HomeAction> actions);
  void render(const App& app);

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  // The constructor's steps, top to bottom: each lays out one part of the page, connects its
  // controls to the features' operations and returns the part for the page's column.
  QWidget* build_actions(std::vector<HomeAction> actions);
  QWidget* build_greeting();
  QWidget* build_hero();
  // The row of the library's totals.
  QLayout* build_totals();
  // "Recent" with the way to every project.
  QLayout* build_recent_row();
  void render_hero(const App& app);
  void render_library(const App& app);

  QWidget* actions_;
  std::vector<std::pair<QPushButton*, const char*>> added_actions_;
  QPushButton* new_project_;
  QWidget* greeting_;
  QLabel* today_;
  QLabel* quote_;
  QLabel* source_;
  QWidget* hero_;
  QLabel* hero_kicker_;
  ui::ElidedLabel* hero_path_;
  ui::ElidedLabel* hero_title_;
  QLabel* hero_stats_;
  QLabel* hero_hint_;
  QLabel* hero_arrow_;
  std::array<QWidget*, 3> stat_cards_;
  std::array<QLabel*, 3> stat_labels_;
  std::array<QLabel*, 3> stat_values_;
  QLabel* uncounted_note_;
  QLabel* unreadable_note_;
  QLabel* recent_;
  ui::ClickLabel* see_all_;
  QWidget* cards_;
  ui::FlowLayout* cards_flow_;
  LibraryHintRow* hint_;
  // What the project cards were drawn from.
  ui::DrawnFrom cards_drawn_;
};

}  // namespace tessomar_desktop
