#include "desktop/main/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "desktop/app/app.h"
#include "desktop/app/globals.h"
#include "desktop/main/assembly.h"
#include "desktop/main/quit_gate.h"
#include "desktop/main/warm_up.h"
#include "desktop/look/font_register.h"
#include "desktop/look/theme.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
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
  // Its children (the root frame, the inputs made for the features) each carry the theme's sheet.
  theme::spread_sheet_over_children(this);
  setWindowTitle(title);
  setWindowIcon(QIcon::fromTheme(QStringLiteral("tessomar"), QIcon(QStringLiteral(":/app/tessomar.svg"))));
  setMinimumSize(kWindowMinWidth, kWindowMinHeight);
  resize(kWindowWidth, kWindowHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(centred_in(screen->availableGeometry()).topLeft());

  app_ = build_app(this, std::move(prefs));
  globals().app_ref = app_.get();
  root_ = new RootView(this, *app_);
  root_->setGeometry(rect());
  connect(app_.get(), &App::render_requested, this, [this] { root_->pass(*app_); });
  connect(app_.get(), &App::quit_ready, this, [] { quit_application(); });
  root_->pass(*app_);
  app_->shell().register_prose_font();
  app_->session().start_watch_pump();
  app_->session().observe_window_activation_rescan();
  // The first open after start would otherwise pay for these inside its own turns. The first step
  // opens the store, whose preferences the font steps read.
  App* app = app_.get();
  RootView* root = root_;
  std::vector<WarmStep> steps{[app] { (void)app->pref("show_file_ext"); },
                              [app] { warm_font(app->shell().prose_text_font()); },
                              [app] { warm_font(app->shell().prose_title_font()); },
                              // Asked for only now, the studio's page is made after the window shows;
                              // its steps end the warm-up that holds an open.
                              [app, root] { run_one_per_turn(*app, root->warm_up_steps(*app)); }};
  app->session().warm_up_started();
  run_one_per_turn(*app_, std::move(steps));
}

MainWindow::~MainWindow() {
  // `App` goes before the window that owns its inputs.
  app_.reset();
}

void MainWindow::after_first_frame(std::function<void()> task) {
  // An exposed window has drawn its first frame: it draws while it handles the expose.
  if (!first_frame_drawn_ && windowHandle() != nullptr && windowHandle()->isExposed()) first_frame_drawn_ = true;
  if (first_frame_drawn_) {
    app_->after_next_draw(std::move(task));
    return;
  }
  if (after_first_frame_.empty()) {
    if (windowHandle() == nullptr) create();
    windowHandle()->installEventFilter(this);
    // A window the system never exposes (on another desktop, say) must not hold the work back for
    // good: the start-up open and the handed-over links wait on it.
    QTimer::singleShot(kFirstFrameWaitMs, this, [this] { first_frame_seen(); });
  }
  after_first_frame_.push_back(std::move(task));
}

void MainWindow::first_frame_seen() {
  if (first_frame_drawn_) return;
  first_frame_drawn_ = true;
  windowHandle()->removeEventFilter(this);
  for (std::function<void()>& task : std::exchange(after_first_frame_, {})) app_->after_next_draw(std::move(task));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Seen before the window handles it, so the passes asked for here come after the frame.
  if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) first_frame_seen();
  return QWidget::eventFilter(watched, event);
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
  // The window's width shapes what the pass draws (the studio toolbar's row or its "⋯" button, the
  // panels, the page width): a live resize draws again, as a language switch does.
  app_->notify();
}

}  // namespace tessomar_desktop
