// The status item on the desktop's tray host: Qt's system tray icon with a menu whose actions carry
// the menu ids.

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>
#include <utility>

#include "desktop/tray/backend.h"

namespace tessomar_desktop::tray {

namespace {

// The length is passed along, so the conversion does not stop at a zero byte inside the text.
QString qs(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Builds the menu once and afterwards changes its actions in place. Clicks are not handled here:
// each one appends its menu id to clicks_, where it waits until take_clicks() collects it.
// update() needs a build() that returned true, since recent_ is null before that.
class SystemTray : public TrayBackend {
 public:
  bool build(const TrayMenu& menu, const std::string& tooltip) override {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    menu_ = std::make_unique<QMenu>();
    recent_ = new QMenu(menu_.get());
    for (std::size_t i = 0; i < menu.top.size(); ++i) {
      const MenuItem& item = menu.top[i];
      QAction* action = nullptr;
      if (item.separator) {
        action = menu_->addSeparator();
      } else if (i == kRecentPosition) {
        // The submenu gets no title here; the update() at the end of build() sets it from the
        // item's label.
        action = menu_->addMenu(recent_);
      } else {
        action = menu_->addAction(qs(item.label));
        if (!item.id.empty()) {
          // The id is copied into the lambda because the click comes long after the reference to
          // the item has ended. With the action as context, the connection goes when the action is
          // deleted.
          QObject::connect(action, &QAction::triggered, action, [this, id = item.id] { clicks_.push_back(id); });
        }
      }
      // Separators are stored too, so top_[i] stays the action for menu.top[i], which update()
      // relies on.
      top_.push_back(action);
    }
    icon_ = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/app/tessomar-tray.svg")));
    icon_->setContextMenu(menu_.get());
    icon_->setToolTip(qs(tooltip));
    icon_->show();
    update(menu, true);
    return true;
  }

  void update(const TrayMenu& menu, bool recent_changed) override {
    for (std::size_t i = 0; i < menu.top.size() && i < top_.size(); ++i) {
      if (menu.top[i].separator) continue;
      top_[i]->setText(qs(menu.top[i].label));
      top_[i]->setEnabled(menu.top[i].enabled);
    }
    if (recent_changed) {
      // Clearing deletes the submenu's own actions, and their click connections with them.
      recent_->clear();
      for (const MenuItem& item : menu.recent) {
        if (item.separator) {
          recent_->addSeparator();
          continue;
        }
        QAction* action = recent_->addAction(qs(item.label));
        if (!item.id.empty()) {
          QObject::connect(action, &QAction::triggered, action, [this, id = item.id] { clicks_.push_back(id); });
        }
      }
    }
    // Enabled flags are applied even when the list itself did not change. Separators are actions
    // too, so the indexes match, and the double bound covers lists of different length.
    const QList<QAction*> actions = recent_->actions();
    for (qsizetype i = 0; i < actions.size() && i < static_cast<qsizetype>(menu.recent.size()); ++i) {
      actions[i]->setEnabled(menu.recent[static_cast<std::size_t>(i)].enabled);
    }
  }

  void set_tooltip(const std::string& tooltip) override {
    if (icon_) icon_->setToolTip(qs(tooltip));
  }

  bool shown() const override {
    return icon_ && icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
  }

  // Hands over the waiting ids in click order and leaves the queue empty, so each click is
  // reported once.
  std::vector<std::string> take_clicks() override { return std::exchange(clicks_, {}); }

 private:
  // Members are destroyed in reverse order, so icon_ goes before the menu it points to but does
  // not own. recent_ is a child of menu_ and is deleted with it.
  std::unique_ptr<QMenu> menu_;
  QMenu* recent_ = nullptr;
  std::vector<QAction*> top_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::vector<std::string> clicks_;
};

}  // namespace

std::unique_ptr<TrayBackend> system_tray() { return std::make_unique<SystemTray>(); }

}  // namespace tessomar_desktop::tray
