#pragma once
// The studio screen. Without an open project it is one centred message (an import running, a
// project opening, or none open); otherwise the frame: the sidebar with its resize handle, the
// main column with the toolbar and the content area, the room of the one right-hand panel, the
// project switcher and the studio's overlay layer on top. The panel stands in its room, or floats
// over the main column at the right edge below the toolbar, with a scrim that closes it, where the
// window leaves no room beside the column (studio::studio_layout).

#include <QWidget>

#include <functional>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/components/click_label.h"
#include "desktop/components/scrim.h"
#include "desktop/look/theme.h"

class QLabel;
class QPushButton;

namespace tessomar_desktop {

class App;
class AnalysisPanel;
class CardMultiBar;
class OpeningView;
class Sidebar;
class RefCardPanel;
class AiPanel;
class StudioContent;
class StudioOverlayLayer;
class StudioToolbar;
class SwitcherPopup;

class StudioView : public QWidget {
  Q_OBJECT
 public:
  StudioView(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // The tree's rows made ahead, the frame's parts drawn once from `app`'s state while no project
  // is in, then the first style polish of the frame's widgets, one part per step, each short
  // enough for a turn of its own; an open asked for after them finds them done. Once the parts
  // the first typed-into frame shows are polished, a step ends the session's warm-up, so that an
  // open held by it comes in before the rest. Nothing hidden is shown. `app` outlives the steps.
  std::vector<std::function<void()>> warm_up_steps(App& app);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render_message(const App& app);
  void place_rename_input(const App& app, bool open);
  void place_layers();
  // Puts the right-hand panel and the statistics panel in their room, or at the right edge over
  // the main column below the toolbar while they float.
  void place_panels();
  bool eventFilter(QObject* watched, QEvent* event) override;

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
  // The room the frame's row keeps for a docked panel.
  QWidget* panel_room_;
  // The reference card or the assistant: in the room, or floating over the main column.
  QWidget* panel_;
  // The reference card in the right-hand panel.
  RefCardPanel* ref_panel_;
  AiPanel* ai_panel_;
  ui::ClickLabel* focus_hint_;
  // The statistics panel and the scrim under it when it floats.
  ui::Scrim* analysis_scrim_;
  AnalysisPanel* analysis_panel_;
  bool analysis_floats_ = false;
  // The scrim under the reference card or the assistant while it floats.
  ui::Scrim* panel_scrim_;
  bool panel_floats_ = false;
  SwitcherPopup* switcher_;
  StudioOverlayLayer* overlays_;
  Generation writing_focus_applied_ = 0;
  Generation rename_focus_applied_ = 0;
};

}  // namespace tessomar_desktop
