#pragma once
// The studio screen. Without an open project it is one centred message (an import running, a
// project opening, or none open); otherwise the frame: the sidebar with its resize handle, the
// main column with the toolbar and the content area, the room of the one right-hand panel, the
// project switcher and the studio's overlay layer on top.

#include <QWidget>

#include "desktop/app/app_types.h"
#include "desktop/components/click_label.h"
#include "desktop/look/theme.h"

class QLabel;
class QPushButton;

namespace tessomar_desktop {

class App;
class CardMultiBar;
class OpeningView;
class Sidebar;
class StudioContent;
class StudioOverlays;
class StudioToolbar;
class SwitcherPopup;

class StudioView : public QWidget {
  Q_OBJECT
 public:
  StudioView(QWidget* parent, App& app);
  void render(App& app, const Palette& pal);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render_message(App& app, const Palette& pal);
  void place_rename_input(App& app, const Palette& pal, bool open);
  void place_layers();

  QWidget* message_;
  QLabel* message_title_;
  QLabel* message_hint_;
  QPushButton* import_cancel_;
  QPushButton* go_projects_;
  OpeningView* opening_;

  QWidget* frame_;
  Sidebar* sidebar_;
  QWidget* handle_;
  QWidget* main_;
  StudioToolbar* toolbar_;
  QLabel* tree_notice_;
  CardMultiBar* multi_bar_;
  StudioContent* content_;
  QWidget* panel_;
  ui::ClickLabel* focus_hint_;
  SwitcherPopup* switcher_;
  StudioOverlays* overlays_;
  Generation writing_focus_applied_ = 0;
  Generation rename_focus_applied_ = 0;
};

}  // namespace tessomar_desktop
