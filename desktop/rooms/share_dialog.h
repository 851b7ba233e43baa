#pragma once
// The share panel: the scrim "share-scrim" (a click closes the panel), the box "share-box" with the
// book's heading, the body — who takes part, the live session with who is present (and, while a
// join waits for the owner, the control that cancels it), the invite link
// to hand over, and what the last room sync reported — scrolling when it is taller than its room,
// and the button "share-done". Drawn from the rooms' state; every button runs one operation.

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "desktop/components/click_label.h"
#include "desktop/components/drawn_from.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

class App;
namespace rooms {
class Rooms;
}

class ShareDialog : public QWidget {
  Q_OBJECT
 public:
  ShareDialog(QWidget* root, App& app);
  void render(const App& app, const Palette& pal);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  // The box as high as its content wants, at most 85 % of the window.
  void place_box();
  // The constructor's steps for the body: its scrolling area, then the blocks of the cards a
  // shared book emptied, of what the last sync could not place, and of the invitation link.
  QWidget* build_scroll();
  void build_emptied_block();
  void build_last_sync_block();
  void build_link_block(App& app);
  // The Done button's row under the body.
  QLayout* build_footer();
  struct Facts;
  // `op` run on the rooms while the window lives.
  std::function<void()> run(std::function<void(rooms::Rooms&)> op) const;
  // The panel's parts, each drawn from the facts of the pass: the sharing status line and its
  // retry, the live session, who is present, the body by the status without a session, the last
  // room sync's report, and the invite link.
  void render_status(const Facts& f);
  void render_session(const Facts& f);
  void render_presence(const App& app, const Facts& f);
  void render_by_status(const Facts& f);
  void render_sync_report(const Facts& f);
  void render_link(const App& app, const Facts& f);
  // A small button of the panel: enabled it runs `run`, inert it has no handler and the muted look.
  void small_button(ui::ClickLabel* button, const QString& label, std::function<void()> run);
  // Replaces the rows of `column` by lines "· row" (at most 12, then how many more).
  void fill_rows(QVBoxLayout* column, const std::vector<std::string>& rows);
  QLabel* line(const char* id);

  QWidget* box_;
  QLabel* heading_;
  QScrollArea* scroll_;
  QWidget* body_;
  QVBoxLayout* column_;
  ui::ClickLabel* done_;

  QLabel* section_;
  QLabel* failed_;
  ui::ClickLabel* retry_;
  QLabel* session_line_;
  ui::ClickLabel* invite_online_;
  ui::ClickLabel* cancel_join_;
  QWidget* presence_;
  QVBoxLayout* presence_rows_;
  // What the rows of who is present were drawn from.
  ui::DrawnFrom presence_drawn_;
  QLabel* note_;
  QLabel* waiting_;
  QLabel* loading_;
  QLabel* people_;
  QLabel* anonymous_;
  QLabel* record_;
  QLabel* unreadable_;
  ui::ClickLabel* invite_more_;
  QLabel* off_hint_;
  ui::ClickLabel* invite_first_;
  // The report of the last room sync.
  QWidget* emptied_;
  QLabel* emptied_title_;
  QVBoxLayout* emptied_rows_;
  QLabel* emptied_hint_;
  ui::ClickLabel* confirm_emptied_;
  QWidget* last_sync_;
  QLabel* last_sync_title_;
  QLabel* trashed_title_;
  QVBoxLayout* trashed_rows_;
  QLabel* trashed_hint_;
  QLabel* unknown_title_;
  QVBoxLayout* unknown_rows_;
  QLabel* baseline_;
  // The invite link.
  QWidget* link_block_;
  ui::ClickLabel* copy_link_;
  QLabel* link_is_a_key_;
  QLabel* link_note_;
  QLabel* select_manually_;
  ui::ClickLabel* invite_done_;
  ui::ClickLabel* withdraw_invite_;
};

}  // namespace tessomar_desktop
