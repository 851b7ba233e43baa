#include "desktop/views/root_view.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <vector>

#include "desktop/account/account.h"
#include "desktop/account/login_page.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/components/colours.h"
#include "desktop/components/focus_ring.h"
#include "desktop/components/keyboard.h"
#include "desktop/keys/keymap.h"
#include "desktop/look/theme.h"
#include "desktop/shell/shell.h"
#include "desktop/views/shell_view.h"
#include "desktop/views/toast_bar.h"

namespace tessomar_desktop {

RootView::RootView(QWidget* parent, App& app)
    : QWidget(parent),
      ops_(app),
      shell_(new ShellView(this, app)),
      focus_ring_(new ui::FocusRing(this)),
      login_(new LoginPage(this, app)),
      toast_(new ToastBar(this, app)) {
  for (const OwnWindow& own : app.surfaces().windows()) own_windows_.emplace_back(&own, own.make(this, app));
  setObjectName("root");
  // The login page, the shell, the toast and the windows of their own each carry the theme's sheet.
  theme::spread_sheet_over_children(this);
  // The root fills the whole window itself: marked opaque, it spares the window beneath its own
  // fill of the whole window on every paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  background_ = ui::qcolor(theme::pal(app.shell().look().theme).bg);
  // The root holds the focus whenever nothing else in the window does, so its keys keep working.
  setFocusPolicy(Qt::ClickFocus);
  setFont(QFont("PingFang SC"));
  toast_->hide();
  // A toast tells and asks nothing: the author writes on while it shows. Its undo is a click.
  app.surfaces().add({.name = "toast",
                      .band = SurfaceBand::notice,
                      .keys = SurfaceKeys::leaves_to_card,
                      .shown = [](const App& a) { return a.toast().text.has_value(); },
                      .make = [this](QWidget*, App&) -> QWidget* { return toast_; },
                      .at_start = true,
                      .render =
                          [](QWidget& w, const App& a, const Palette& pal) {
                            if (a.toast().text) static_cast<ToastBar&>(w).render(a, pal);
                          },
                      .place = [](QWidget& w, const QRect& root) { static_cast<ToastBar&>(w).place(root); }});
  for (const Surface& surface : app.surfaces().stacked()) {
    if (surface.at_start) made_[&surface] = make(surface, app);
  }
}

QWidget* RootView::make(const Surface& surface, App& app) {
  QWidget* widget = surface.make(this, app);
  if (surface.keys == SurfaceKeys::takes) ui::mark_modal(widget);
  return widget;
}

void RootView::make_wanted_overlays(const App& app) {
  for (const Surface& surface : app.surfaces().stacked()) {
    if (!made_.contains(&surface) && surface.shown(app)) made_[&surface] = make(surface, ops_);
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

  const double scale = devicePixelRatioF();
  app.shell().set_scale_factor(static_cast<float>(scale));
  app.surfaces().measure(app, {.width = static_cast<double>(width()), .scale = scale});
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

  layout_overlays();
  for (const Surface& surface : app.surfaces().stacked()) {
    if (const auto made = made_.find(&surface); made != made_.end()) surface.render(*made->second, app, pal);
  }
  for (const auto& [own, widget] : own_windows_) own->render(*widget, app);
  std::vector<QWidget*> shown;
  std::vector<QWidget*> opened;
  for (const Surface& surface : app.surfaces().stacked()) {
    const auto made = made_.find(&surface);
    if (made == made_.end()) continue;
    QWidget* widget = made->second;
    const bool show = surface.shown(app);
    if (show && widget->isHidden() && surface.keys == SurfaceKeys::takes) opened.push_back(widget);
    widget->setVisible(show);
    if (show) shown.push_back(widget);
  }
  ui::raise_in_order(shown);
  layout_overlays();
  for (QWidget* surface : opened) give_first_field(surface);
  focus_ring_->follow();
}

void RootView::layout_overlays() {
  shell_->setGeometry(rect());
  login_->setGeometry(rect());
  for (const Surface& surface : ops_.surfaces().stacked()) {
    const auto made = made_.find(&surface);
    if (made == made_.end()) continue;
    QWidget* widget = made->second;
    if (surface.place) {
      if (widget->isVisibleTo(this)) surface.place(*widget, rect());
    } else if (widget->geometry() != rect()) {
      // Dialogs and menus cover the root; each places its own box inside.
      widget->setGeometry(rect());
    }
  }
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
