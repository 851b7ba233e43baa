#pragma once
// The root frame of the window. Each render pass first keeps the keyboard focus sensible (gives it
// back after the card menu or an overlay closes, falls back to the root when nothing has it),
// evicts dropped page images and recomputes the preview page width; then it shows the shell for a
// signed-in author or the sign-in page in its place; then it shows, hides and stacks the overlays
// in their fixed order, a later one above an earlier one.

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

namespace ui {
class FocusRing;
}

class App;
class CardMenuView;
class ChatClearDialog;
class DeinitConfirmDialog;
class InitConfirmDialog;
class InitProgressDialog;
class LoginPage;
class NewProjectDialog;
class PopupMenu;
class AiStyleDialogView;
class EditStyleDialogView;
class NewStyleDialogView;
class PrefDeleteDialog;
class PrefDetailDialog;
class PrefEditDialog;
class ProjectDeleteDialog;
class ProjectSettingsDialog;
class RecoveryOfferDialog;
class TrashPurgeDialog;
class ShellView;
class SyncGuideDialog;
class SyncStopDialog;
class ShelfDialog;
class RestoreDialogView;
class ShareDialog;
class JoinDialog;
class StorageMoveDialog;
class ToastBar;
class QuickWriteWindow;

// The overlays above the shell, bottom to top.
enum class OverlaySlot : std::uint8_t {
  // The projects page's own dialog, under every window-level overlay.
  new_project = 1,
  join,
  sync_guide,
  sync_restore,
  paper_new,
  paper_edit,
  pref_edit,
  pref_delete,
  pref_detail,
  paper_ai,
  shelf,
  // Words a crash kept from their card, offered back when their project opens.
  recovery_offer,
  toast,
  card_menu,
  status_menu,
  sort_menu,
  cloud_menu,
  trash_menu,
  paper_template_menu,
  prose_font_menu,
  toolbar_menu,
  project_menu,
  project_settings,
  share,
  project_delete,
  trash_purge,
  chat_clear,
  init_confirm,
  init_progress,
  deinit_confirm,
  sync_stop,
  // The move of the projects folder while it copies.
  storage_move,
};
// One place for each slot (slots count from 1); the count follows the last slot, which stays last.
inline constexpr std::size_t kOverlaySlots = static_cast<std::size_t>(OverlaySlot::storage_move);

// Whether an overlay may be drawn at all: the new-project dialog only on the projects page; the join, backup guide, restore, AI style and per-book
// backup dialogs need a signed-in author; the backup guide and the four settings dialogs exist
// only on the settings screen.
bool overlay_allowed(OverlaySlot slot, bool signed_in, Screen screen);

// What the preview page width depends on.
struct PageWidthInput {
  double viewport_width = 0;  // logical pixels
  bool focus_mode = false;
  bool sidebar_collapsed = false;
  double sidebar_width = 0;
  bool ai_panel_open = false;
  bool reference_shown = false;
  // The statistics (text analysis) panel.
  bool stats_open = false;
  double scale_factor = 1;
};
// The device-pixel width previews render a page at: the studio's content width (the width left
// beside the rail, the sidebar and the right-hand panel; the whole viewport in focus mode), clamped
// to 320..660 and scaled, rounded half away from zero, at least 1 and saturated to 32 bits.
std::uint32_t page_width_px(const PageWidthInput& in);

class RootView : public QWidget {
  Q_OBJECT
 public:
  RootView(QWidget* parent, App& app);
  // One render pass: first what the window measures and where its keyboard went go to the features
  // (`measure`), then every view draws from their state, read-only (`render`).
  void pass(App& app);
  void render(const App& app);
  // The steps that warm the window's pages up ahead of their first show; asking for them makes
  // the studio's page, which the start leaves unmade.
  std::vector<std::function<void()>> warm_up_steps(App& app);

  // Gives an overlay its place: `widget` (a child of the root) is shown in `slot` whenever
  // `shown` answers true and the slot is allowed, and hidden otherwise.
  void place_overlay(OverlaySlot slot, QWidget* widget, std::function<bool(const App&)> shown);
  // The same for a dialog made on its first show: a start that made every dialog ahead spent
  // longer on them than on the page it shows.
  template <class Dialog>
  void defer_overlay(OverlaySlot slot, Dialog*& made, std::function<bool(const App&)> shown) {
    overlays_[static_cast<std::size_t>(slot) - 1] = {nullptr, std::move(shown), [this, &made]() -> QWidget* {
                                                       made = new Dialog(this, ops_);
                                                       return made;
                                                     }};
  }
  ui::FocusRing& focus_ring() const { return *focus_ring_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void measure(App& app);
  // Marks `widget` as owning the keyboard while it shows, when its slot's surface takes it.
  void take_keyboard_if_owed(OverlaySlot slot, QWidget* widget);
  void layout_overlays();
  void make_wanted_overlays(const App& app);

  struct Overlay {
    QWidget* widget = nullptr;
    std::function<bool(const App&)> shown;
    // Makes the widget of an overlay made on its first show.
    std::function<QWidget*()> make;
  };
  // The window the menus' rows act on.
  App& ops_;
  ShellView* shell_;
  ui::FocusRing* focus_ring_;
  LoginPage* login_;
  NewProjectDialog* new_project_ = nullptr;
  ToastBar* toast_;
  PopupMenu* status_menu_;
  // The card context menu.
  CardMenuView* card_menu_;
  PopupMenu* sort_menu_;
  PopupMenu* cloud_menu_;
  PopupMenu* template_menu_;
  PopupMenu* prose_font_menu_;
  PopupMenu* toolbar_menu_;
  // The project lifecycle's dialogs.
  InitConfirmDialog* init_confirm_ = nullptr;
  InitProgressDialog* init_progress_ = nullptr;
  DeinitConfirmDialog* deinit_confirm_ = nullptr;
  StorageMoveDialog* storage_move_ = nullptr;
  // Trash and project menus.
  PopupMenu* project_menu_;
  PopupMenu* trash_menu_;
  ProjectSettingsDialog* project_settings_ = nullptr;
  ProjectDeleteDialog* project_delete_ = nullptr;
  TrashPurgeDialog* trash_purge_ = nullptr;
  ChatClearDialog* chat_clear_ = nullptr;
  RecoveryOfferDialog* recovery_offer_ = nullptr;
  // The dialogs over one preference asset.
  PrefEditDialog* pref_edit_ = nullptr;
  PrefDeleteDialog* pref_delete_ = nullptr;
  PrefDetailDialog* pref_detail_ = nullptr;
  NewStyleDialogView* new_style_ = nullptr;
  EditStyleDialogView* edit_style_ = nullptr;
  AiStyleDialogView* ai_style_ = nullptr;
  // Cloud backup's dialogs.
  SyncGuideDialog* sync_guide_ = nullptr;
  SyncStopDialog* sync_stop_ = nullptr;
  ShelfDialog* shelf_ = nullptr;
  RestoreDialogView* restore_ = nullptr;
  ShareDialog* share_ = nullptr;
  // Joining a shared book.
  JoinDialog* join_ = nullptr;
  // The quick-write window: a window of its own, shown while the tray's state has it open.
  QuickWriteWindow* quick_write_;
  std::array<Overlay, kOverlaySlots> overlays_;
  // The window's background, the theme's page colour.
  QColor background_;
};

}  // namespace tessomar_desktop
