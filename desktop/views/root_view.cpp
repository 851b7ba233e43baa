#include "desktop/views/root_view.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "desktop/account/account.h"
#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/focus_ring.h"
#include "desktop/components/keyboard.h"
#include "desktop/chat/chat.h"
#include "desktop/export/exports.h"
#include "desktop/keys/keymap.h"
#include "desktop/library/library.h"
#include "desktop/save/save.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/layout.h"
#include "desktop/cloud/cloud.h"
#include "desktop/rooms/rooms.h"
#include "desktop/studio/studio.h"
#include "desktop/library/lifecycle_dialogs.h"
#include "desktop/library/new_project_dialog.h"
#include "desktop/cards/card_menu_view.h"
#include "desktop/account/login_page.h"
#include "desktop/rooms/rooms.h"
#include "desktop/cloud/cloud_dialogs.h"
#include "desktop/rooms/share_dialog.h"
#include "desktop/rooms/join_dialog.h"
#include "desktop/views/popup_menus.h"
#include "desktop/library/project_dialogs.h"
#include "desktop/settings/pref_dialogs.h"
#include "desktop/chat/chat_clear_dialog.h"
#include "desktop/frame/frame.h"
#include "desktop/save/recovery_offer_dialog.h"
#include "desktop/views/shell_view.h"
#include "desktop/views/surface_keys.h"
#include "desktop/tray/quick_write.h"
#include "desktop/settings/style_dialogs.h"
#include "desktop/views/toast_bar.h"

namespace tessomar_desktop {

bool overlay_allowed(OverlaySlot slot, bool signed_in, Screen screen) {
  switch (slot) {
    case OverlaySlot::join:
    case OverlaySlot::sync_restore:
    case OverlaySlot::paper_ai:
    case OverlaySlot::shelf:
      return signed_in;
    case OverlaySlot::sync_guide:
      return signed_in && screen == Screen::settings;
    case OverlaySlot::new_project:
      return screen == Screen::projects;
    case OverlaySlot::paper_new:
    case OverlaySlot::paper_edit:
    case OverlaySlot::pref_edit:
    case OverlaySlot::pref_delete:
    case OverlaySlot::pref_detail:
      return screen == Screen::settings;
    default:
      return true;
  }
}

std::uint32_t page_width_px(const PageWidthInput& in) {
  const double available = studio::studio_layout({.viewport_width = in.viewport_width,
                                                  .focus_mode = in.focus_mode,
                                                  .sidebar_collapsed = in.sidebar_collapsed,
                                                  .sidebar_width = in.sidebar_width,
                                                  .analysis_open = in.stats_open,
                                                  .reference_shown = in.reference_shown,
                                                  .ai_panel_open = in.ai_panel_open})
                               .content_width;
  const double px = std::round(std::clamp(available, 320.0, 660.0) * in.scale_factor);
  if (!(px >= 1)) return 1;
  if (px >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(px);
}

RootView::RootView(QWidget* parent, App& app)
    : QWidget(parent),
      ops_(app),
      shell_(new ShellView(this, app)),
      focus_ring_(new ui::FocusRing(this)),
      login_(new LoginPage(this, app)),
      toast_(new ToastBar(this, app)),
      status_menu_(new PopupMenu(this, "status", 180, [&app] { app.shell().close_status_menu(); })),
      card_menu_(new CardMenuView(this, app)),
      sort_menu_(new PopupMenu(this, "sort", 180, [&app] { app.shell().dismiss_menu(); })),
      cloud_menu_(new PopupMenu(this, "cloud", 200, [&app] { app.shell().dismiss_menu(); })),
      template_menu_(new PopupMenu(this, "paper-tmpl", 200, [&app] { app.shell().dismiss_menu(); })),
      prose_font_menu_(new PopupMenu(this, "prose-font", 220, [&app] { app.shell().dismiss_menu(); })),
      toolbar_menu_(new PopupMenu(this, "toolbar-more", 290, [&app] { app.shell().dismiss_menu(); })),
      project_menu_(new PopupMenu(this, "proj", 240, [&app] { app.library().close_project_menu(); })),
      trash_menu_(new PopupMenu(this, "trash", 240, [&app] { app.library().close_trash_menu(); })),
      quick_write_(new QuickWriteWindow(this, app)) {
  setObjectName("root");
  // The root fills the whole window itself: marked opaque, it spares the window beneath its own
  // fill of the whole window on every paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  background_ = ui::qcolor(theme::pal(app.shell().look().theme).bg);
  // The root holds the focus whenever nothing else in the window does, so its keys keep working.
  setFocusPolicy(Qt::ClickFocus);
  setFont(QFont("PingFang SC"));
  toast_->hide();
  defer_overlay(OverlaySlot::new_project, new_project_, [](const App& a) { return a.library().state().new_project_open; });
  defer_overlay(OverlaySlot::recovery_offer, recovery_offer_,
                [](const App& a) { return !a.save().state().recovery_offers.empty(); });
  place_overlay(OverlaySlot::toast, toast_, [](const App& a) { return a.toast().text.has_value(); });
  place_overlay(OverlaySlot::card_menu, card_menu_, [](const App& a) { return a.shell().menus().is_open<CardMenu>(); });
  place_overlay(OverlaySlot::status_menu, status_menu_, [](const App& a) { return a.shell().menus().is_open<StatusMenu>(); });
  place_overlay(OverlaySlot::sort_menu, sort_menu_, [](const App& a) { return a.shell().menus().is_open<SortMenu>(); });
  place_overlay(OverlaySlot::cloud_menu, cloud_menu_, [](const App& a) { return a.shell().menus().is_open<CloudMenu>(); });
  place_overlay(OverlaySlot::paper_template_menu, template_menu_,
                [](const App& a) { return a.shell().menus().is_open<TemplateMenu>(); });
  place_overlay(OverlaySlot::toolbar_menu, toolbar_menu_, [](const App& a) { return a.shell().menus().is_open<ToolbarMenu>(); });
  place_overlay(OverlaySlot::prose_font_menu, prose_font_menu_,
                [](const App& a) { return a.shell().menus().is_open<ProseFontMenu>(); });
  // The project lifecycle's dialogs.
  defer_overlay(OverlaySlot::init_confirm, init_confirm_, [](const App& a) { return a.library().state().lifecycle.init_confirm.has_value(); });
  defer_overlay(OverlaySlot::init_progress, init_progress_, [](const App& a) { return a.library().state().lifecycle.init_progress.has_value(); });
  defer_overlay(OverlaySlot::deinit_confirm, deinit_confirm_,
                [](const App& a) { return a.library().state().lifecycle.deinit_confirm.has_value(); });
  defer_overlay(OverlaySlot::storage_move, storage_move_, [](const App& a) { return a.library().state().lifecycle.storage_migrating; });
  // Trash and project menus.
  project_menu_->set_ids("proj-menu-scrim", "project-menu");
  trash_menu_->set_ids("trash-menu-scrim", "trash-menu");
  place_overlay(OverlaySlot::project_menu, project_menu_, [](const App& a) { return a.shell().menus().is_open<ProjectMenu>(); });
  place_overlay(OverlaySlot::trash_menu, trash_menu_, [](const App& a) { return a.shell().menus().is_open<TrashMenu>(); });
  defer_overlay(OverlaySlot::project_settings, project_settings_,
                [](const App& a) { return a.library().state().project_settings_form.has_value(); });
  defer_overlay(OverlaySlot::project_delete, project_delete_,
                [](const App& a) { return a.library().state().delete_project_confirm.has_value(); });
  defer_overlay(OverlaySlot::trash_purge, trash_purge_,
                [](const App& a) { return a.library().state().trash.purge.has_value() && !a.library().state().delete_project_confirm; });
  defer_overlay(OverlaySlot::chat_clear, chat_clear_, [](const App& a) { return a.chat().state().clear_confirm_open; });
  defer_overlay(OverlaySlot::pref_edit, pref_edit_, [](const App& a) { return a.settings().state().prefs.edit_target.has_value(); });
  defer_overlay(OverlaySlot::pref_delete, pref_delete_,
                [](const App& a) { return a.settings().state().prefs.delete_confirm.has_value(); });
  defer_overlay(OverlaySlot::pref_detail, pref_detail_, [](const App& a) { return PrefDetailDialog::drawable(a); });
  // The typesetting style dialogs.
  defer_overlay(OverlaySlot::paper_new, new_style_, [](const App& a) { return a.settings().state().paper.new_style.has_value(); });
  defer_overlay(OverlaySlot::paper_edit, edit_style_, [](const App& a) { return a.settings().state().paper.edit_style.has_value(); });
  defer_overlay(OverlaySlot::paper_ai, ai_style_, [](const App& a) { return a.settings().state().paper.ai_style.has_value(); });
  // Cloud backup's dialogs.
  defer_overlay(OverlaySlot::sync_guide, sync_guide_, [](const App& a) { return a.cloud().state().sync_guide != SyncGuide::closed; });
  defer_overlay(OverlaySlot::sync_stop, sync_stop_, [](const App& a) { return a.cloud().state().stop_dialog_open; });
  defer_overlay(OverlaySlot::shelf, shelf_, [](const App& a) { return a.cloud().state().shelf.has_value(); });
  defer_overlay(OverlaySlot::sync_restore, restore_, [](const App& a) { return a.cloud().state().restore_dialog.has_value(); });
  defer_overlay(OverlaySlot::share, share_, [](const App& a) { return a.rooms().state().share_target.has_value(); });
  defer_overlay(OverlaySlot::join, join_, [](const App& a) { return a.rooms().state().join.has_value(); });
}

void RootView::place_overlay(OverlaySlot slot, QWidget* widget, std::function<bool(const App&)> shown) {
  overlays_.at(static_cast<std::size_t>(slot) - 1) = {widget, std::move(shown), {}};
  take_keyboard_if_owed(slot, widget);
}

void RootView::take_keyboard_if_owed(OverlaySlot slot, QWidget* widget) {
  if (keys_of(slot) == SurfaceKeys::takes) ui::mark_modal(widget);
}

void RootView::make_wanted_overlays(const App& app) {
  for (std::size_t i = 0; i < overlays_.size(); ++i) {
    Overlay& o = overlays_[i];
    if (o.widget != nullptr || !o.make) continue;
    if (overlay_allowed(static_cast<OverlaySlot>(i + 1), app.account().state().signed_in, app.shell().state().screen) &&
        o.shown(app)) {
      o.widget = o.make();
      take_keyboard_if_owed(static_cast<OverlaySlot>(i + 1), o.widget);
    }
  }
}

void RootView::pass(App& app) {
  measure(app);
  render(app);
}

void RootView::measure(App& app) {
  QWidget* win = window();
  auto focused = [win]() -> QWidget* {
    QWidget* f = win->focusWidget();
    return f != nullptr && f->isVisible() ? f : nullptr;
  };
  if (QPointer<QWidget> back = app.shell().take_focus_before_menu()) back->setFocus(Qt::OtherFocusReason);
  if (focused() == nullptr) setFocus(Qt::OtherFocusReason);
  if (QPointer<QWidget> back = app.shell().track_overlay_focus(focused()); back && back->isVisible()) {
    back->setFocus(Qt::OtherFocusReason);
  }

  for (const std::string& path : app.exports().take_stale_page_images()) QPixmapCache::remove(QString::fromStdString(path));

  const double scale = devicePixelRatioF();
  app.shell().set_scale_factor(static_cast<float>(scale));
  app.exports().set_page_width(page_width_px({.viewport_width = static_cast<double>(width()),
                                             .focus_mode = app.frame().state().focus_mode,
                                             .sidebar_collapsed = app.shell().look().sidebar_collapsed,
                                             .sidebar_width = app.shell().look().sidebar_width,
                                             .ai_panel_open = app.ai().state().panel_open,
                                             .reference_shown = app.studio().state().ref_card_id.has_value(),
                                             .stats_open = app.analysis().state().open,
                                             .scale_factor = scale}));
  app.exports().start_wanted_previews();
}

std::vector<std::function<void()>> RootView::warm_up_steps(App& app) { return shell_->warm_up_steps(app); }

namespace {

// A surface just opened gives the keyboard to its first field, so what the author types next fills
// it; one with no field leaves the keyboard to the key dispatcher, which hands every key to its
// first control.
void give_first_field(QWidget* surface) {
  // A surface that put the keyboard on one of its own controls as it was drawn chose it.
  if (const QWidget* focused = QApplication::focusWidget(); focused != nullptr && surface->isAncestorOf(focused)) return;
  for (QWidget* w = surface->nextInFocusChain(); w != nullptr && w != surface; w = w->nextInFocusChain()) {
    if (surface->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
        is_text_input(w)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

}  // namespace

void RootView::render(const App& app) {
  const Palette pal = theme::pal(app.shell().look().theme);
  focus_ring_->set_colour(ui::qcolor(pal.accent));
  focus_ring_->set_halo(ui::qcolor(pal.bg));
  if (const QColor background = ui::qcolor(pal.bg); background != background_) {
    background_ = background;
    update();
  }

  make_wanted_overlays(app);
  shell_->setVisible(app.account().state().signed_in);
  login_->setVisible(!app.account().state().signed_in);
  if (app.account().state().signed_in) {
    shell_->render(app, pal);
  } else {
    login_->render(app, pal);
  }

  if (app.toast().text) toast_->render(app, pal);
  if (new_project_ != nullptr && app.library().state().new_project_open) new_project_->render(app, pal);
  // The project lifecycle's dialogs.
  if (init_confirm_ != nullptr && app.library().state().lifecycle.init_confirm) init_confirm_->render(app);
  if (init_progress_ != nullptr && app.library().state().lifecycle.init_progress) init_progress_->render(app, pal);
  if (deinit_confirm_ != nullptr && app.library().state().lifecycle.deinit_confirm) deinit_confirm_->render(app);
  if (storage_move_ != nullptr && app.library().state().lifecycle.storage_migrating) storage_move_->render(app, pal);
  // Trash and project menus.
  if (project_settings_ != nullptr && app.library().state().project_settings_form) project_settings_->render(app);
  if (project_delete_ != nullptr && app.library().state().delete_project_confirm) project_delete_->render(app);
  if (trash_purge_ != nullptr && app.library().state().trash.purge) trash_purge_->render(app);
  if (chat_clear_ != nullptr && app.chat().state().clear_confirm_open) chat_clear_->render(app);
  if (recovery_offer_ != nullptr && !app.save().state().recovery_offers.empty()) recovery_offer_->render(app);
  if (app.shell().state().screen == Screen::settings) {
    if (pref_edit_ != nullptr) pref_edit_->render(app);
    if (pref_delete_ != nullptr) pref_delete_->render(app);
    if (pref_detail_ != nullptr) pref_detail_->render(app);
    if (new_style_ != nullptr) new_style_->render(app, pal);
    if (edit_style_ != nullptr) edit_style_->render(app, pal);
  }
  if (ai_style_ != nullptr && app.account().state().signed_in) ai_style_->render(app, pal);
  // Cloud backup's dialogs.
  if (sync_guide_ != nullptr) sync_guide_->render(app);
  if (sync_stop_ != nullptr) sync_stop_->render(app);
  if (shelf_ != nullptr) shelf_->render(app, pal);
  if (restore_ != nullptr) restore_->render(app, pal);
  if (share_ != nullptr) share_->render(app, pal);
  if (join_ != nullptr) join_->render(app, pal);
  layout_overlays();
  quick_write_->render(app);
  if (app.shell().menus().is_open<CardMenu>()) card_menu_->render(app, pal);
  if (const auto* menu = app.shell().menus().get<StatusMenu>()) {
    status_menu_->render(status_menu_rows(app, ops_), menu->x, menu->y, pal);
  }
  if (const auto* menu = app.shell().menus().get<SortMenu>()) sort_menu_->render(sort_menu_rows(app, ops_), menu->x, menu->y, pal);
  if (const auto* menu = app.shell().menus().get<CloudMenu>()) cloud_menu_->render(cloud_menu_rows(app, ops_), menu->x, menu->y, pal);
  if (const auto* menu = app.shell().menus().get<TemplateMenu>()) {
    template_menu_->render(template_menu_rows(app, ops_), menu->x, menu->y, pal);
  }
  if (const auto* menu = app.shell().menus().get<ProseFontMenu>()) {
    prose_font_menu_->render(prose_font_menu_rows(app, ops_), menu->x, menu->y, pal);
  }
  if (const auto* menu = app.shell().menus().get<ToolbarMenu>()) {
    toolbar_menu_->render(toolbar_menu_rows(*menu, ops_), menu->x, menu->y, pal);
  }
  if (const auto* menu = app.shell().menus().get<ProjectMenu>()) project_menu_->render(project_menu_rows(app, ops_), menu->x, menu->y, pal);
  if (const auto* menu = app.shell().menus().get<TrashMenu>()) trash_menu_->render(trash_menu_rows(app, ops_), menu->x, menu->y, pal);
  std::vector<QWidget*> shown;
  std::vector<QWidget*> opened;
  for (std::size_t i = 0; i < overlays_.size(); ++i) {
    const Overlay& o = overlays_[i];
    if (o.widget == nullptr) continue;
    const auto slot = static_cast<OverlaySlot>(i + 1);
    const bool show = overlay_allowed(slot, app.account().state().signed_in, app.shell().state().screen) && o.shown(app);
    if (show && o.widget->isHidden() && keys_of(slot) == SurfaceKeys::takes) opened.push_back(o.widget);
    o.widget->setVisible(show);
    if (show) shown.push_back(o.widget);
  }
  ui::raise_in_order(shown);
  layout_overlays();
  for (QWidget* surface : opened) give_first_field(surface);
  focus_ring_->follow();
}

void RootView::layout_overlays() {
  shell_->setGeometry(rect());
  login_->setGeometry(rect());
  for (const Overlay& o : overlays_) {
    if (o.widget == nullptr || o.widget == toast_) continue;
    // Dialogs and menus cover the root; each places its own box inside.
    if (o.widget->geometry() != rect()) o.widget->setGeometry(rect());
  }
  if (toast_->isVisibleTo(this)) toast_->place(rect());
}

void RootView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), background_);
}

void RootView::resizeEvent(QResizeEvent* event) {
  layout_overlays();
  QWidget::resizeEvent(event);
}

}  // namespace tessomar_desktop
