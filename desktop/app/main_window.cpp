#include "desktop/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QScreen>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/app/globals.h"
#include "desktop/app/quit_gate.h"
#include "desktop/views/root_view.h"

namespace tessomar_desktop {

QRect centred_in(const QRect& area) {
  // QRect::center() rounds towards the top left, which put a window as large as the area one pixel
  // outside it; halving the spare room keeps the whole window on the area.
  return QRect(area.topLeft() + QPoint(std::max(0, (area.width() - kWindowWidth) / 2),
                                       std::max(0, (area.height() - kWindowHeight) / 2)),
               QSize(kWindowWidth, kWindowHeight));
}

MainWindow::MainWindow(const QString& title, PrefGet prefs) : QWidget(nullptr), root_(nullptr) {
  setObjectName("main-window");
  setWindowTitle(title);
  setWindowIcon(QIcon::fromTheme(QStringLiteral("tessomar"), QIcon(QStringLiteral(":/app/tessomar.svg"))));
  setMinimumSize(kWindowMinWidth, kWindowMinHeight);
  resize(kWindowWidth, kWindowHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(centred_in(screen->availableGeometry()).topLeft());

  app_ = std::make_unique<App>(this, std::move(prefs));
  globals().app_ref = app_.get();
  root_ = new RootView(this, *app_);
  root_->setGeometry(rect());
  connect(app_.get(), &App::render_requested, this, [this] { root_->render(*app_); });
  connect(app_.get(), &App::quit_ready, this, [] { quit_application(); });
  root_->render(*app_);
  app_->register_prose_font();
  app_->start_watch_pump();
  app_->observe_window_activation_rescan();
}

MainWindow::~MainWindow() {
  // `App` goes before the window that owns its inputs.
  app_.reset();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (globals().tray_present) {
    hide();
    return;
  }
  if (may_really_quit()) {
    quit_application();
    return;
  }
  app_->notify();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  root_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

}  // namespace tessomar_desktop
