#pragma once
// The new-project dialog: the template categories on the left, the chosen category's templates as
// cards on the right, the title field with the create button, and the cancel button. A layer over
// the window with its scrim; the projects page shows it, and any screen that opens it may.

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/components/click_label.h"
#include "desktop/look/theme.h"
#include "workspace/templates.h"

class QGridLayout;
class QLabel;
class QLayout;
class QVBoxLayout;

namespace tessomar_desktop {

class App;

// The label of a template category in the interface language.
std::string category_label(tessomar_workspace::TemplateCategory category);

class NewProjectDialog : public QWidget {
  Q_OBJECT
 public:
  NewProjectDialog(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Chip {
    ui::ClickLabel* chip;
    QLabel* icon;
    QLabel* label;
  };
  struct TemplateCard {
    QWidget* card;
    QLabel* name;
    QLabel* blurb;
  };
  // The constructor's steps, top to bottom: each lays out one part of the box, connects its
  // controls to the library's operations and returns the part; the category chips and the template
  // cards are added to `tab_order` as they are made.
  QLayout* build_title_row(const std::function<void()>& close);
  QWidget* build_categories(App& app, const std::vector<tessomar_workspace::Template>& all, std::vector<QWidget*>& tab_order);
  QWidget* build_templates(App& app, const std::vector<tessomar_workspace::Template>& all, std::vector<QWidget*>& tab_order);
  QLayout* build_field_row(App& app);
  void place_box();
  // The box's width in the window as it is now.
  int box_width() const;

  QWidget* scrim_;
  QWidget* box_;
  QLabel* title_;
  ui::ClickLabel* close_;
  QLabel* empty_;
  QWidget* columns_;
  QVBoxLayout* categories_;
  QLabel* heading_;
  QGridLayout* cards_;
  std::map<tessomar_workspace::TemplateCategory, Chip> chips_;
  std::map<std::string, TemplateCard> template_cards_;
  QLabel* field_label_;
  ui::ClickLabel* create_;
  QLabel* footer_;
  ui::ClickLabel* cancel_;
  Generation title_focus_applied_ = 0;
};

}  // namespace tessomar_desktop
